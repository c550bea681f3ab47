#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/capabilities.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/thin_tree.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "thin_builder/linking.hpp"

using namespace fixtures;
using namespace thin_builder;

namespace {

// A folder on another file system than the temporary folder, where hard links
// into the temporary folder cannot be made; empty when there is none.
std::string other_device_folder() {
    // A memory-backed file system on Linux. Where the folder does not exist the result is empty,
    // and the caller skips its test.
    const std::string candidate = native("/dev/shm");
    if (!platform::is_directory(candidate)) return "";
    // The temporary folder may itself lie on the same volume. Hard links would then succeed and
    // the copy fallback would never be reached, so that case also counts as having no second
    // device.
    const auto temp = platform::file_identity(std::filesystem::temp_directory_path().string());
    if (platform::file_identity(candidate).volume == temp.volume) return "";
    return candidate;
}

// Moves on by one character after each match, so overlapping matches count too: "aa" occurs twice
// in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++count;
    return count;
}

}  // namespace

TEST(ItemLinking, FilesBecomeHardLinksEverythingElseJunctions) {
    SKIP_WITHOUT_JUNCTIONS();
    TempDir tmp;
    write_file(tmp / "src\\plain.txt", "plain");
    write_file(tmp / "src\\with blanks %PATH% & more.txt", "blank");
    write_file(tmp / "src\\folder\\inner.txt", "inner");
    make_dirs(tmp / "src\\100% & %USERNAME%");
    write_file(tmp / "outside\\file.txt", "outside");
    make_dirs(tmp / "outside\\dir");
    make_symlink(tmp / "outside\\file.txt", tmp / "src\\link_to_file", false);
    make_symlink(tmp / "outside\\dir", tmp / "src\\link_to_dir", true);
    make_symlink(tmp / "nowhere", tmp / "src\\broken", false);
    make_dirs(tmp / "dst");
    TestLog log(tmp.path());
    const std::vector<std::string> names = {
        "plain.txt", "with blanks %PATH% & more.txt", "folder", "100% & %USERNAME%", "link_to_file", "link_to_dir",
        "broken"};

    EXPECT_EQ(run_ended_with([&] { link_list_of_files_or_dirs(names, tmp / "src", tmp / "dst", log.logger); }),
              std::nullopt);

    for (const char* file : {"plain.txt", "with blanks %PATH% & more.txt"}) {
        EXPECT_FALSE(platform::is_link(tmp / "dst" + platform::sep + file)) << file;
        EXPECT_EQ(platform::link_count(tmp / "src" + platform::sep + file), 2u) << file;
    }
    // A link to a file is placed as a hard link to the file it leads to.
    EXPECT_FALSE(platform::is_link(tmp / "dst\\link_to_file"));
    EXPECT_EQ(platform::link_count(tmp / "outside\\file.txt"), 2u);
    // Junctions lead to the source entry's own path, also for links.
    for (const char* entry : {"folder", "100% & %USERNAME%", "link_to_dir", "broken"}) {
        const std::string dst = tmp / "dst" + platform::sep + entry;
        EXPECT_TRUE(platform::is_link(dst)) << entry;
        EXPECT_EQ(std::filesystem::read_symlink(dst).string(), tmp / "src" + platform::sep + entry) << entry;
    }
    EXPECT_EQ(read_file(tmp / "dst\\folder\\inner.txt"), "inner");
    EXPECT_EQ(log.text().find("Copy instead of link"), std::string::npos);
}

TEST(ItemLinking, EmptyListPlacesAndLogsNothing) {
    TempDir tmp;
    make_dirs(tmp / "src");
    make_dirs(tmp / "dst");
    TestLog log(tmp.path());
    link_list_of_files_or_dirs({}, tmp / "src", tmp / "dst", log.logger);
    EXPECT_TRUE(platform::list_dir(tmp / "dst").empty());
    EXPECT_EQ(log.text(), "");
}

TEST(ItemLinking, FileThatCannotBeLinkedIsCopiedWithItsTimes) {
    SKIP_WITHOUT_JUNCTIONS();
    const std::string other = other_device_folder();
    if (other.empty()) GTEST_SKIP() << "no second file system to link across";
    TempDir tmp;
    write_file(tmp / "src\\a.txt", "a");
    write_file(tmp / "src\\b.txt", "b");
    // A fixed time instead of the moment of writing, so a copy that merely got the current time
    // would be noticed.
    set_mtime_ns(tmp / "src\\a.txt", 1'300'000'000'000'000'000LL);
    make_dirs(tmp / "src\\dir");
    // Named after this run's temporary folder, so that runs at the same time do not share a
    // destination.
    const std::string dst =
        platform::join(other, "palimor_link_test_" + std::filesystem::path(tmp.path()).filename().string());
    // dst lies outside tmp and needs its own removal. Declared before the folder is made, so it
    // also covers an early end of the test.
    const RemoveAtEnd cleanup{dst};
    make_dirs(dst);
    TestLog log(tmp.path());

    link_list_of_files_or_dirs({"a.txt", "b.txt", "dir"}, tmp / "src", dst, log.logger);

    EXPECT_EQ(read_file(platform::join(dst, "a.txt")), "a");
    EXPECT_EQ(mtime_ns(platform::join(dst, "a.txt")), 1'300'000'000'000'000'000LL);
    // Still one name, so the file in dst is a separate copy.
    EXPECT_EQ(platform::link_count(tmp / "src\\a.txt"), 1u);
    EXPECT_TRUE(platform::is_link(platform::join(dst, "dir")));
    const std::string text = log.text();
    // One message for each of the two files and none for the folder, because a junction may lead
    // to another volume where a hard link cannot.
    EXPECT_EQ(occurrences(text, "Copy instead of link: "), 2u) << text;
    EXPECT_NE(text.find("Copy instead of link: " + (tmp / "src\\a.txt")), std::string::npos) << text;
    EXPECT_NE(text.find("Copy instead of link: " + (tmp / "src\\b.txt")), std::string::npos) << text;
}

TEST(ItemLinking, FileThatCanBeNeitherLinkedNorCopiedEndsTheRun) {
    TempDir tmp;
    write_file(tmp / "src\\a.txt", "a");
    TestLog log(tmp.path());
    const auto ended =
        run_ended_with([&] { link_list_of_files_or_dirs({"a.txt"}, tmp / "src", tmp / "no_such_folder", log.logger); });
    ASSERT_TRUE(ended.has_value());
    const std::string error = (*ended)["error"].get<std::string>();
    const std::string prefix = "Link non-AddonPackages " + (tmp / "src\\a.txt") + " error: ";
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    EXPECT_NE(error.find(tmp / "no_such_folder"), std::string::npos) << error;
    EXPECT_EQ((*ended)["data"], "");
    EXPECT_EQ(log.text().find("Copy instead of link"), std::string::npos);
}

TEST(ItemLinking, JunctionFailureAtTheThirdNameKeepsTheFirstTwo) {
    SKIP_WITHOUT_JUNCTIONS();
    TempDir tmp;
    for (const char* name : {"one", "two", "three", "four", "five"}) make_dirs(tmp / "src" + platform::sep + name);
    // A real folder already stands where the third junction should go, which makes that one fail.
    // This call also creates dst.
    make_dirs(tmp / "dst\\three");
    TestLog log(tmp.path());
    const auto ended = run_ended_with([&] {
        link_list_of_files_or_dirs({"one", "two", "three", "four", "five"}, tmp / "src", tmp / "dst", log.logger);
    });
    ASSERT_TRUE(ended.has_value());
    const std::string error = (*ended)["error"].get<std::string>();
    EXPECT_EQ(error.rfind("Junction non-AddonPackages error: ", 0), 0u) << error;
    EXPECT_NE(error.find(tmp / "dst\\three"), std::string::npos) << error;
    EXPECT_NE(error.find(tmp / "src\\three"), std::string::npos) << error;
    EXPECT_EQ((*ended)["data"], "");
    // There is no rollback: junctions made before the failure stay, the folder in the way is left
    // as it was, and the names after it are not tried.
    EXPECT_TRUE(platform::is_link(tmp / "dst\\one"));
    EXPECT_TRUE(platform::is_link(tmp / "dst\\two"));
    EXPECT_FALSE(platform::is_link(tmp / "dst\\three"));
    EXPECT_FALSE(platform::entry_exists(tmp / "dst\\four"));
    EXPECT_FALSE(platform::entry_exists(tmp / "dst\\five"));
}
