// A copy between two file systems, where the kernel may refuse to copy
// itself and the bytes are read and written instead.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/fixtures.hpp"
#include "fixtures/mount_namespace.hpp"
#include "fixtures/thin_tree.hpp"
#include "platform/fs.hpp"

using namespace fixtures;

TEST(FsCopy, CopyOntoAnotherFileSystemKeepsContentAndTimes) {
    TempDir tmp;
    std::string content;
    for (int i = 0; content.size() < 300000; ++i) content += std::to_string(i * 7919) + '\0';
    write_file(tmp / "a.bin", content);
    set_mtime_ns(tmp / "a.bin", 1'500'000'000'123'456'000LL);
    make_dirs(tmp / "other");

    std::string skip;
    const auto findings = in_private_mount_namespace(
        [&]() -> std::string {
            if (std::string e = mount_tmpfs(tmp / "other"); !e.empty()) return "tmpfs: " + e;
            try {
                platform::copy_file_keep_times(tmp / "a.bin", tmp / "other/b.bin");
            } catch (const platform::FsError& e) {
                return e.what();
            }
            std::string found;
            if (read_file(tmp / "other/b.bin") != content) found += "content differs; ";
            if (mtime_ns(tmp / "other/b.bin") != 1'500'000'000'123'456'000LL) found += "time differs; ";
            return found;
        },
        skip);
    if (!findings) GTEST_SKIP() << skip;
    EXPECT_EQ(*findings, "");
}
