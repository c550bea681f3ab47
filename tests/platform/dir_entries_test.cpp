// The listing with kinds: a kind is given only where it is certain, so that
// callers never take a link for what it leads to.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixtures/capabilities.hpp"
#include "fixtures/fixtures.hpp"
#include "platform/fs.hpp"

using namespace fixtures;
using platform::EntryKind;

namespace {

// Sorting by name makes the comparison independent of the order in which the file system lists
// entries.
std::map<std::string, EntryKind> kinds_in(const std::string& folder) {
    std::map<std::string, EntryKind> kinds;
    for (const auto& entry : platform::list_dir_entries(folder)) kinds[entry.name] = entry.kind;
    return kinds;
}

// Unlike the map above, this keeps the listing order, which is what the comparison with list_dir
// needs.
std::vector<std::string> names_of(const std::vector<platform::DirEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
}

}  // namespace

TEST(FsListEntries, FilesAndFoldersInListingOrder) {
    TempDir tmp;
    write_file(tmp / "Top\\a.var");
    write_file(tmp / "Top\\b.txt");
    // A folder whose name ends in .var must still be reported as a folder: the kind follows the
    // entry, not its name.
    make_dirs(tmp / "Top\\Sub.var");
    make_dirs(tmp / "Top\\.hidden");
    const auto entries = platform::list_dir_entries(tmp / "Top");
    // The order is compared with list_dir on the same folder instead of a fixed list, because it
    // depends on the file system.
    EXPECT_EQ(names_of(entries), platform::list_dir(tmp / "Top"));
    const std::map<std::string, EntryKind> expected{{"a.var", EntryKind::file},
                                                    {"b.txt", EntryKind::file},
                                                    {"Sub.var", EntryKind::folder},
                                                    {".hidden", EntryKind::folder}};
    EXPECT_EQ(kinds_in(tmp / "Top"), expected);
    // An empty folder gives an empty list, whereas a missing one throws, so callers can tell the
    // two apart.
    EXPECT_TRUE(platform::list_dir_entries(tmp / "Top\\Sub.var").empty());
}

TEST(FsListEntries, LinksAndJunctionsAreOfUnknownKind) {
    SKIP_WITHOUT_JUNCTIONS();
    TempDir tmp;
    write_file(tmp / "Target\\x.var");
    make_dirs(tmp / "Top");
    platform::make_junction(tmp / "Target", tmp / "Top\\Junction");
    // The at call throws if the name is absent, so the junction has to be listed as well as have
    // the unknown kind.
    EXPECT_EQ(kinds_in(tmp / "Top").at("Junction"), EntryKind::unknown);
}

TEST(FsListEntries, SymbolicLinksAreOfUnknownKind) {
    SKIP_WITHOUT_SYMLINKS();
    TempDir tmp;
    write_file(tmp / "Target\\x.var");
    make_dirs(tmp / "Top");
    std::filesystem::create_symlink(tmp / "Target\\x.var", tmp / "Top\\File.var");
    // One link leads to a real file and this one to nothing. Both must be listed with the same
    // unknown kind, so the listing neither follows a link nor drops a broken one.
    std::filesystem::create_symlink(tmp / "nowhere.var", tmp / "Top\\Broken.var");
    const auto kinds = kinds_in(tmp / "Top");
    EXPECT_EQ(kinds.at("File.var"), EntryKind::unknown);
    EXPECT_EQ(kinds.at("Broken.var"), EntryKind::unknown);
}

TEST(FsListEntries, AMissingFolderFails) {
    TempDir tmp;
    EXPECT_THROW(platform::list_dir_entries(tmp / "missing"), platform::FsError);
}
