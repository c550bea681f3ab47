// A mount point that the walk refuses, met by a thread listing ahead: the
// walk ends with the error it ends with on one thread, at the same place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/mount_namespace.hpp"
#include "platform/fs.hpp"
#include "platform/walk.hpp"

using namespace fixtures;

namespace {

class Recorder final : public platform::WalkVisitor {
public:
    std::vector<std::size_t> visit(platform::WalkFolder& folder,
                                   const std::vector<platform::WalkEntry>& entries) override {
        calls += "visit " + folder.path() + "\n";
        std::vector<std::size_t> order;
        for (const auto& entry : entries) order.push_back(entry.position);
        return order;
    }
    void take(platform::WalkFolder&, const platform::WalkEntry& entry) override {
        calls += "take " + std::string(entry.name) + "\n";
    }
    std::string calls;
};

std::string walk_to_the_mount(const std::string& root, std::size_t threads) {
    platform::WalkOptions options;
    options.refuse_mount_points = true;
    options.threads = threads;
    Recorder recorder;
    try {
        platform::walk(root, options, recorder);
    } catch (const platform::FsError& error) {
        return recorder.calls + error.what();
    }
    return recorder.calls + "<no error>";
}

}  // namespace

TEST(Walk, AMountPointMetAheadEndsTheWalkWhereItEndsOnOneThread) {
    TempDir tmp;
    const std::string root = tmp / "root";
    for (int i = 0; i < 60; ++i) write_file(root + "/s" + std::to_string(i) + "/a.var");
    std::string skip;
    const auto findings = in_private_mount_namespace(
        [&]() -> std::string {
            for (const char* sub : {"/s1", "/s40"}) {
                if (std::string e = mount_tmpfs(root + sub); !e.empty()) return "tmpfs: " + e;
            }
            const std::string one = walk_to_the_mount(root, 1);
            if (one.find("a mount point") == std::string::npos) return "one thread: " + one;
            const std::string many = walk_to_the_mount(root, 8);
            return many == one ? std::string() : "one thread:\n" + one + "\neight:\n" + many;
        },
        skip);
    if (!findings) GTEST_SKIP() << skip;
    EXPECT_EQ(*findings, "");
}
