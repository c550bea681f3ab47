#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/capabilities.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/thin_tree.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"

using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// Returns the text of the FsError that the step throws. If nothing is thrown, the placeholder
// contains no path, so the callers' searches for a path in it fail the test. Exceptions of other
// types pass through.
template <typename Step>
std::string error_text(Step&& step) {
    try {
        step();
    } catch (const platform::FsError& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace

TEST(FsLinks, HardLinkAddsANameAndRemovalTakesItAway) {
    TempDir tmp;
    write_file(tmp / "a.txt", "content");
    EXPECT_EQ(platform::link_count(tmp / "a.txt"), 1u);
    platform::hard_link(tmp / "a.txt", tmp / "b.txt");
    EXPECT_EQ(platform::link_count(tmp / "a.txt"), 2u);
    // Equal identities show that the two paths are names of one file, which a copy with the same
    // content would not satisfy.
    EXPECT_EQ(platform::file_identity(tmp / "a.txt"), platform::file_identity(tmp / "b.txt"));
    platform::remove_file(tmp / "b.txt");
    EXPECT_EQ(platform::link_count(tmp / "a.txt"), 1u);
    EXPECT_EQ(read_file(tmp / "a.txt"), "content");
}

TEST(FsLinks, LinkCountOfALinkIsItsOwn) {
    TempDir tmp;
    write_file(tmp / "a.txt");
    // The second name raises the file's own count to 2. A result of 1 for the symbolic link then
    // proves that link_count did not follow it.
    platform::hard_link(tmp / "a.txt", tmp / "b.txt");
    if (!make_symlink(tmp / "a.txt", tmp / "sym", false)) GTEST_SKIP() << "no symbolic links here";
    EXPECT_EQ(platform::link_count(tmp / "sym"), 1u);
    EXPECT_TRUE(platform::is_link(tmp / "sym"));
    // is_regular_file follows the link while is_link looks at the entry itself, so both hold for
    // the same path.
    EXPECT_TRUE(platform::is_regular_file(tmp / "sym"));
}

TEST(FsLinks, HardLinkThroughASymbolicLinkNamesTheFileItLeadsTo) {
    TempDir tmp;
    write_file(tmp / "a.txt", "x");
    if (!make_symlink(tmp / "a.txt", tmp / "sym", false)) GTEST_SKIP() << "no symbolic links here";
    platform::hard_link(tmp / "sym", tmp / "b.txt");
    EXPECT_FALSE(platform::is_link(tmp / "b.txt"));
    // A count of 2 shows that the new name belongs to the file. Had the symbolic link itself been
    // given a second name, a.txt would still have 1.
    EXPECT_EQ(platform::link_count(tmp / "a.txt"), 2u);
}

TEST(FsLinks, HardLinkFailureNamesBothPaths) {
    TempDir tmp;
    const std::string text = error_text([&] { platform::hard_link(tmp / "missing", tmp / "b"); });
    EXPECT_NE(text.find(tmp / "missing"), std::string::npos) << text;
    EXPECT_NE(text.find(tmp / "b"), std::string::npos) << text;
}

TEST(FsJunction, LeadsToTheAbsoluteTargetAndIsRemovedAlone) {
    SKIP_WITHOUT_JUNCTIONS();
    TempDir tmp;
    write_file(tmp / "target\\inner.txt", "kept");
    platform::make_junction(tmp / "target", tmp / "junction");
    EXPECT_TRUE(platform::is_link(tmp / "junction"));
    EXPECT_TRUE(platform::has_directory_attribute(tmp / "junction"));
    EXPECT_EQ(read_file(tmp / "junction\\inner.txt"), "kept");
    // file_identity follows the junction, so the two paths compare equal although the junction is
    // an entry of its own.
    EXPECT_EQ(platform::file_identity(tmp / "junction"), platform::file_identity(tmp / "target"));
    // This must take away the junction and leave its target alone; the file behind it is read
    // again below to prove it.
    platform::remove_empty_dir_or_link(tmp / "junction");
    EXPECT_FALSE(platform::entry_exists(tmp / "junction"));
    EXPECT_EQ(read_file(tmp / "target\\inner.txt"), "kept");
}

TEST(FsJunction, ExistingNameFailsWithATextNamingJunctionAndTarget) {
    TempDir tmp;
    make_dirs(tmp / "target");
    // The taken folder is empty on purpose of the checks below: on Windows an empty folder can
    // itself be turned into a junction, so they make sure it is still a plain folder.
    make_dirs(tmp / "taken");
    const std::string text = error_text([&] { platform::make_junction(tmp / "target", tmp / "taken"); });
    EXPECT_NE(text.find(tmp / "taken"), std::string::npos) << text;
    EXPECT_NE(text.find(tmp / "target"), std::string::npos) << text;
    EXPECT_TRUE(platform::is_directory(tmp / "taken"));
    EXPECT_FALSE(platform::is_link(tmp / "taken"));
}

TEST(FsCopy, FileCopyKeepsContentAndModificationTime) {
    TempDir tmp;
    // The length is given because the data begins with a zero byte; built from the bare literal,
    // the string would be empty.
    write_file(tmp / "a.bin", std::string("\0\x01\xff", 3));
    // The time has a fraction of a second, so a copy that kept whole seconds would fail. It is a
    // multiple of 100 nanoseconds, the step in which NTFS stores times.
    set_mtime_ns(tmp / "a.bin", 1'500'000'000'123'456'000LL);
    platform::copy_file_keep_times(tmp / "a.bin", tmp / "b.bin");
    EXPECT_EQ(read_file(tmp / "b.bin"), std::string("\0\x01\xff", 3));
    EXPECT_EQ(mtime_ns(tmp / "b.bin"), 1'500'000'000'123'456'000LL);
    // A count of 1 shows that the copy is a file of its own and not a second name for the source.
    EXPECT_EQ(platform::link_count(tmp / "a.bin"), 1u);
}

TEST(FsCopy, CopyOntoAnotherNameOfTheSourceLeavesTheSourceWhole) {
    TempDir tmp;
    write_file(tmp / "a.txt", "precious");
    platform::hard_link(tmp / "a.txt", tmp / "b.txt");
    // Both names lead to the same file, so opening the target for writing would empty the source
    // before it was read. The call has to notice this and throw first.
    EXPECT_THROW(platform::copy_file_keep_times(tmp / "a.txt", tmp / "b.txt"), platform::FsError);
    EXPECT_EQ(read_file(tmp / "a.txt"), "precious");
}

TEST(FsCopy, FolderIsNoFile) {
    TempDir tmp;
    make_dirs(tmp / "dir");
    const std::string text = error_text([&] { platform::copy_file_keep_times(tmp / "dir", tmp / "copy"); });
    EXPECT_NE(text.find(tmp / "dir"), std::string::npos) << text;
    // The refusal must not leave an empty target behind.
    EXPECT_FALSE(platform::entry_exists(tmp / "copy"));
}

TEST(FsCopy, TreeCopyEndsAtAFolderLinkThatLeadsBackUp) {
    // Followed, such a link would copy the tree again at every level until
    // the paths grew too long; what it leads to is a folder being copied.
    TempDir tmp;
    write_file(tmp / "src\\sub\\f.txt", "f");
    if (!make_symlink(tmp / "src", tmp / "src\\sub\\back up", true)) GTEST_SKIP() << "no symbolic links here";
    const std::string text = error_text([&] { platform::copy_tree(tmp / "src", tmp / "dst"); });
    EXPECT_NE(text.find("leads back to a folder above it: '" + (tmp / "src\\sub\\back up") + "'"), std::string::npos)
        << text;
    EXPECT_EQ(read_file(tmp / "dst\\sub\\f.txt"), "f");
    EXPECT_FALSE(platform::entry_exists(tmp / "dst\\sub\\back up\\sub"));
}

TEST(FsCopy, TreeCopyCopiesWhatLinksLeadToAndKeepsTimes) {
    TempDir tmp;
    write_file(tmp / "outside\\o.txt", "outside");
    write_file(tmp / "src\\sub\\deep\\f.txt", "deep");
    // The time is set after the content is written, since writing would change it again.
    set_mtime_ns(tmp / "src\\sub\\deep\\f.txt", 1'400'000'000'000'000'000LL);
    if (!make_symlink(tmp / "outside", tmp / "src\\to_dir", true) ||
        !make_symlink(tmp / "outside\\o.txt", tmp / "src\\to_file", false)) {
        GTEST_SKIP() << "no symbolic links here";
    }
    // Links in the source become real files and folders in the copy: to_dir arrives as a folder
    // with its own o.txt, and to_file as a plain file.
    platform::copy_tree(tmp / "src", tmp / "dst");
    EXPECT_EQ(read_file(tmp / "dst\\sub\\deep\\f.txt"), "deep");
    EXPECT_EQ(mtime_ns(tmp / "dst\\sub\\deep\\f.txt"), 1'400'000'000'000'000'000LL);
    EXPECT_FALSE(platform::is_link(tmp / "dst\\to_dir"));
    EXPECT_TRUE(platform::is_directory(tmp / "dst\\to_dir"));
    EXPECT_EQ(read_file(tmp / "dst\\to_dir\\o.txt"), "outside");
    EXPECT_FALSE(platform::is_link(tmp / "dst\\to_file"));
    EXPECT_EQ(read_file(tmp / "dst\\to_file"), "outside");
    // The copied o.txt must be new data, not a hard link, so the original still has one name.
    EXPECT_EQ(platform::link_count(tmp / "outside\\o.txt"), 1u);
}

TEST(FsRemove, TreeRemovalNeverEntersALink) {
    SKIP_WITHOUT_JUNCTIONS();
    TempDir tmp;
    write_file(tmp / "outside\\keep\\k.txt", "keep");
    write_file(tmp / "outside\\named.txt", "named");
    write_file(tmp / "tree\\a\\b\\c.txt", "c");
    // The snapshot comes before the extra links are made, so it describes the state that must be
    // back once the tree is gone.
    const auto before = snapshot_tree(tmp / "outside");
    platform::hard_link(tmp / "outside\\named.txt", tmp / "tree\\a\\second_name.txt");
    // A removal that went into this junction would delete k.txt outside the tree.
    platform::make_junction(tmp / "outside\\keep", tmp / "tree\\a\\junction");
    // The results of these two calls are ignored on purpose of coverage: where symbolic links
    // cannot be made, the test still runs with the junction and the hard link.
    make_symlink(tmp / "outside\\keep", tmp / "tree\\symlink", true);
    make_symlink(tmp / "nowhere", tmp / "tree\\broken", false);

    platform::remove_tree(tmp / "tree");

    EXPECT_FALSE(platform::entry_exists(tmp / "tree"));
    // second_name.txt had raised the count to 2. Removing the tree takes away that name and leaves
    // the file with its first one.
    EXPECT_EQ(platform::link_count(tmp / "outside\\named.txt"), 1u);
    EXPECT_EQ(describe_differences(before, snapshot_tree(tmp / "outside")), "");
}

TEST(FsRemove, TreeWhoseRootIsALinkIsNotTouched) {
    SKIP_WITHOUT_JUNCTIONS();
    TempDir tmp;
    write_file(tmp / "real\\f.txt", "f");
    platform::make_junction(tmp / "real", tmp / "link");
    // A link as the root is refused outright: neither the link nor what it leads to may be
    // removed.
    EXPECT_THROW(platform::remove_tree(tmp / "link"), platform::FsError);
    EXPECT_TRUE(platform::is_link(tmp / "link"));
    EXPECT_EQ(read_file(tmp / "real\\f.txt"), "f");
}

TEST(FsRemove, FirstEntryThatCannotGoEndsTheRemoval) {
    if (!read_only_is_enforced()) GTEST_SKIP() << "permissions are not enforced for this user";
    TempDir tmp;
    write_file(tmp / "tree\\locked\\f.txt", "f");
    // On POSIX systems, deleting a file needs write permission on its folder, not on the file, so
    // the folder is what gets locked.
    fs::permissions(tmp / "tree\\locked", fs::perms::owner_write, fs::perm_options::remove);
    const std::string text = error_text([&] { platform::remove_tree(tmp / "tree"); });
    // Write permission is given back before the checks, so the folder is writable again whatever
    // they find. error_text has already caught the FsError, so this line is reached when the
    // removal fails as expected.
    fs::permissions(tmp / "tree\\locked", fs::perms::owner_write, fs::perm_options::add);
    // The error must name the entry that could not be removed, not just the root passed in.
    EXPECT_NE(text.find(tmp / "tree\\locked\\f.txt"), std::string::npos) << text;
    EXPECT_TRUE(platform::exists(tmp / "tree\\locked\\f.txt"));
}

TEST(FsRemove, EmptyFolderOrLinkOnly) {
    TempDir tmp;
    make_dirs(tmp / "empty");
    write_file(tmp / "full\\f.txt");
    platform::remove_empty_dir_or_link(tmp / "empty");
    EXPECT_FALSE(platform::entry_exists(tmp / "empty"));
    // A folder with content is refused and keeps its file; nothing is removed recursively here.
    const std::string text = error_text([&] { platform::remove_empty_dir_or_link(tmp / "full"); });
    EXPECT_NE(text.find(tmp / "full"), std::string::npos) << text;
    EXPECT_TRUE(platform::exists(tmp / "full\\f.txt"));
}

TEST(FsFolders, CreateDirectoriesMakesParentsAndAcceptsAnExistingFolder) {
    TempDir tmp;
    platform::create_directories(tmp / "a\\b\\c");
    EXPECT_TRUE(platform::is_directory(tmp / "a\\b\\c"));
    platform::create_directories(tmp / "a\\b\\c");
    write_file(tmp / "file");
    // The entry in the way is named, not the folder asked for below it.
    for (const char* below : {"file\\sub", "file\\sub\\deeper"}) {
        const std::string text = error_text([&] { platform::create_directories(tmp / below); });
        EXPECT_NE(text.find(tmp / "file"), std::string::npos) << text;
        EXPECT_EQ(text.find(tmp / "file\\sub"), std::string::npos) << text;
    }
    EXPECT_FALSE(platform::exists(tmp / "file\\sub"));
}

TEST(FsFolders, KindsOfEntries) {
    SKIP_WITHOUT_SYMLINKS();
    SKIP_WITHOUT_JUNCTIONS();
    TempDir tmp;
    write_file(tmp / "f");
    make_dirs(tmp / "d");
    platform::make_junction(tmp / "d", tmp / "j");
    make_symlink(tmp / "nowhere", tmp / "broken", false);
    // The order of the flags must match the rows below, which are filled in by position.
    struct Case {
        std::string name;
        bool exists, entry_exists, regular, directory, link, directory_attribute;
    };
    // For the broken link, exists is false because it follows the link, while entry_exists and
    // is_link look at the entry itself. has_directory_attribute is true for it even though
    // is_directory is false, so that attribute alone does not mean there is a folder to enter.
    const std::vector<Case> cases = {
        {"f", true, true, true, false, false, false},
        {"d", true, true, false, true, false, true},
        {"j", true, true, false, true, true, true},
        {"broken", false, true, false, false, true, true},
        {"missing", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string path = tmp / c.name;
        EXPECT_EQ(platform::exists(path), c.exists) << c.name;
        EXPECT_EQ(platform::entry_exists(path), c.entry_exists) << c.name;
        EXPECT_EQ(platform::is_regular_file(path), c.regular) << c.name;
        EXPECT_EQ(platform::is_directory(path), c.directory) << c.name;
        EXPECT_EQ(platform::is_link(path), c.link) << c.name;
        EXPECT_EQ(platform::has_directory_attribute(path), c.directory_attribute) << c.name;
    }
}

TEST(FsFiles, TextModeWritesThePlatformLineEnd) {
    TempDir tmp;
    platform::write_text_file(tmp / "t.txt", "a\nb");
    // The separator stands in for the platform: with a backslash, "a\nb" must be stored as
    // "a\r\nb". The second file shows that write_file leaves the same text unchanged.
    const std::string eol = platform::sep == '\\' ? "\r\n" : "\n";
    EXPECT_EQ(read_file(tmp / "t.txt"), "a" + eol + "b");
    platform::write_file(tmp / "b.txt", "a\nb");
    EXPECT_EQ(read_file(tmp / "b.txt"), "a\nb");
}

TEST(FsResolve, LinksAreResolvedInTheExistingPartAndTheRestKept) {
    SKIP_WITHOUT_JUNCTIONS();
    TempDir tmp;
    make_dirs(tmp / "real\\inner");
    platform::make_junction(tmp / "real", tmp / "alias");
    // The expected path is resolved as well, since the temporary folder may itself lie behind a
    // link.
    const std::string real = platform::resolve_links(tmp / "real");
    EXPECT_EQ(platform::resolve_links(tmp / "alias"), real);
    EXPECT_EQ(platform::resolve_links(tmp / "alias\\inner"), platform::join(real, "inner"));
    // Neither "not" nor "yet" exists. The link in the existing part is replaced by its target and
    // the remaining names are added unchanged.
    EXPECT_EQ(platform::resolve_links(tmp / "alias\\not\\yet"), platform::join(real, "not", "yet"));
    // The real folder and its alias share a parent, so the answer is the same whether the two dots
    // are applied before or after the link is followed.
    EXPECT_EQ(platform::resolve_links(tmp / "alias\\..\\alias"), platform::resolve_links(tmp / "alias"));
}

TEST(FsResolve, SameOrInsideByText) {
    struct Case {
        std::string path, folder;
        bool expected;
    };
    // VaM_thin begins with the text of VaM but is a sibling, so a bare prefix test is not enough:
    // a separator must follow. The root already ends in one, so no second separator may be
    // demanded there. A folder counts as inside itself, but a parent is not inside its child.
    const std::vector<Case> cases = {
        {"\\x\\VaM", "\\x\\VaM", true},
        {"\\x\\VaM\\thin", "\\x\\VaM", true},
        {"\\x\\VaM_thin", "\\x\\VaM", false},
        {"\\x", "\\x\\VaM", false},
        {"\\x\\VaM", "\\", true},
        {"\\y\\VaM", "\\x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::is_same_or_inside(native(c.path), native(c.folder)), c.expected)
            << c.path << " in " << c.folder;
    }
}
