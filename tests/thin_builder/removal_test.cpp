#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/capabilities.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/thin_tree.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "thin_builder/removal.hpp"
#include "thin_builder/thin_build.hpp"

using namespace fixtures;
using namespace thin_builder;

namespace {

// The complete result of a refused removal. Tests compare it as a whole, so a changed code,
// message or extra key fails them.
json refusal(const std::string& code, const std::string& data) {
    return json{{"success", false}, {"data", data}, {"error", code}};
}

}  // namespace

TEST(RemovalGuard, RecognisesAThinVaMByEitherMark) {
    struct Case {
        std::string name;
        std::function<void(const std::string& folder, const std::string& outside)> build;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"empty warning file", [](auto& f, auto&) { write_file(platform::join(f, WARNING_FILE_NAME)); }, true},
        {"warning file that is a folder", [](auto& f, auto&) { make_dirs(platform::join(f, WARNING_FILE_NAME)); },
         true},
        {"VaM.exe with two names",
         [](auto& f, auto& o) {
             write_file(platform::join(o, "VaM.exe"));
             platform::hard_link(platform::join(o, "VaM.exe"), platform::join(f, "VaM.exe"));
         },
         true},
        {"VaM.exe with one name", [](auto& f, auto&) { write_file(platform::join(f, "VaM.exe")); }, false},
        // Another installation's VaM.exe that a link build gave a second name.
        {"VaM.exe with two names, none of them the main installation's",
         [](auto& f, auto& o) {
             write_file(platform::join(o, "VaM.exe"));
             write_file(platform::join(f, "VaM.exe"));
             platform::hard_link(platform::join(f, "VaM.exe"), platform::join(o, "other installation's VaM.exe"));
         },
         false},
        // A folder's link count is 2 and more on POSIX: no mark.
        {"a folder named VaM.exe holding a folder",
         [](auto& f, auto&) { make_dirs(platform::join(f, "VaM.exe", "inner")); }, false},
        {"VaM.exe a link to a file with two names",
         [](auto& f, auto& o) {
             write_file(platform::join(o, "VaM.exe"));
             platform::hard_link(platform::join(o, "VaM.exe"), platform::join(o, "second"));
             make_symlink(platform::join(o, "VaM.exe"), platform::join(f, "VaM.exe"), false);
         },
         false},
        {"warning file a broken link",
         [](auto& f, auto& o) {
             make_symlink(platform::join(o, "nowhere"), platform::join(f, WARNING_FILE_NAME), false);
         },
         false},
        {"other files only", [](auto& f, auto&) { write_file(platform::join(f, "readme.txt")); }, false},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        make_dirs(tmp / "thin");
        make_dirs(tmp / "outside");
        c.build(tmp / "thin", tmp / "outside");
        const std::string main_exe = tmp / "outside\\VaM.exe";
        EXPECT_EQ(is_in_thin(tmp / "thin", ".", main_exe), c.expected) << c.name;
        // From an entry inside the Thin VaM, whatever that entry is or
        // whether it exists at all.
        EXPECT_EQ(is_in_thin(tmp / "thin\\AddonPackages", "..", main_exe), c.expected) << c.name;
    }
}

TEST(RemovalGuard, LinkedFileCountsNamesOfTheEntryItself) {
    TempDir tmp;
    write_file(tmp / "a");
    EXPECT_FALSE(is_linked_file(tmp / "a"));
    platform::hard_link(tmp / "a", tmp / "b");
    EXPECT_TRUE(is_linked_file(tmp / "a"));
    // A missing file is an error and not simply "not linked", so callers have to be ready for the
    // exception.
    EXPECT_THROW(is_linked_file(tmp / "missing"), platform::FsError);
}

TEST(RemoveThinDir, RemovesTheTreeButNothingALinkLeadsTo) {
    SKIP_WITHOUT_JUNCTIONS();
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    write_file(tmp / "VaM\\Custom\\inner\\kept.txt", "kept");
    const auto before = snapshot_tree(vam);
    make_dirs(tmp / "thin");
    platform::hard_link(tmp / "VaM\\VaM.exe", tmp / "thin\\VaM.exe");
    platform::make_junction(tmp / "VaM\\Custom", tmp / "thin\\Custom");
    make_dirs(tmp / "thin\\AddonPackages\\Sub");
    write_file(tmp / "thin\\AddonPackages\\Sub\\own.txt");
    TestLog log(tmp.path());

    EXPECT_EQ(run_ended_with([&] { remove_thin_dir(tmp / "thin", ".", tmp / "VaM\\VaM.exe", log.logger); }),
              std::nullopt);

    EXPECT_FALSE(platform::entry_exists(tmp / "thin"));
    EXPECT_EQ(describe_differences(before, snapshot_tree(vam)), "");
}

TEST(RemoveThinDir, RefusesWhatItDoesNotRecogniseAndRemovesNothing) {
    TempDir tmp;
    write_file(tmp / "plain\\VaM.exe");
    write_file(tmp / "plain\\data.txt", "data");
    write_file(tmp / "a_file", "file");
    TestLog log(tmp.path());
    const std::vector<std::string> paths = {tmp / "plain", tmp / "a_file", tmp / "missing"};
    for (const std::string& path : paths) {
        EXPECT_EQ(run_ended_with([&] { remove_thin_dir(path, ".", tmp / "VaM\\VaM.exe", log.logger); }),
                  refusal("safe_rm_error", "Failed remove thin dir " + path));
    }
    EXPECT_EQ(read_file(tmp / "plain\\data.txt"), "data");
    EXPECT_EQ(read_file(tmp / "a_file"), "file");
}

TEST(RemoveThinDir, RefusalShowsTheNormalisedAbsolutePath) {
    TempDir tmp;
    TestLog log(tmp.path());
    const std::string written = tmp.path() + "/./missing//";
    EXPECT_EQ(run_ended_with([&] { remove_thin_dir(written, ".", tmp / "VaM\\VaM.exe", log.logger); }),
              refusal("safe_rm_error", "Failed remove thin dir " + (tmp / "missing")));
}

TEST(RemoveThinDir, ThinVaMThatIsItselfALinkFailsWithoutRemovingAnything) {
    SKIP_WITHOUT_JUNCTIONS();
    TempDir tmp;
    write_file(tmp / "real\\" + std::string(WARNING_FILE_NAME));
    write_file(tmp / "real\\data.txt", "data");
    platform::make_junction(tmp / "real", tmp / "thin");
    TestLog log(tmp.path());
    EXPECT_THROW(remove_thin_dir(tmp / "thin", ".", tmp / "VaM\\VaM.exe", log.logger), platform::FsError);
    EXPECT_TRUE(platform::is_link(tmp / "thin"));
    EXPECT_EQ(read_file(tmp / "real\\data.txt"), "data");
}

TEST(DeleteDirOrLink, RemovesOneEntryNeverRecursively) {
    SKIP_WITHOUT_JUNCTIONS();
    TempDir tmp;
    write_file(tmp / "thin\\" + std::string(WARNING_FILE_NAME));
    write_file(tmp / "elsewhere\\kept.txt", "kept");
    make_dirs(tmp / "thin\\empty");
    platform::make_junction(tmp / "elsewhere", tmp / "thin\\junction");
    write_file(tmp / "thin\\file");
    write_file(tmp / "thin\\full\\f.txt");
    TestLog log(tmp.path());
    for (const char* name : {"empty", "junction", "file"}) {
        EXPECT_EQ(run_ended_with([&] {
                      delete_dir_or_link(tmp / "thin" + platform::sep + name, "..", tmp / "VaM\\VaM.exe", log.logger);
                  }),
                  std::nullopt);
        EXPECT_FALSE(platform::entry_exists(tmp / "thin" + platform::sep + name)) << name;
    }
    EXPECT_EQ(read_file(tmp / "elsewhere\\kept.txt"), "kept");
    EXPECT_THROW(delete_dir_or_link(tmp / "thin\\full", "..", tmp / "VaM\\VaM.exe", log.logger), platform::FsError);
    EXPECT_TRUE(platform::exists(tmp / "thin\\full\\f.txt"));
}

TEST(DeleteDirOrLink, RefusesOutsideARecognisedThinVaM) {
    TempDir tmp;
    make_dirs(tmp / "folder\\Saves");
    TestLog log(tmp.path());
    EXPECT_EQ(
        run_ended_with([&] { delete_dir_or_link(tmp / "folder\\Saves", "..", tmp / "VaM\\VaM.exe", log.logger); }),
        refusal("safe_rm_error", "Failed rmdir/unlink " + (tmp / "folder\\Saves")));
    EXPECT_TRUE(platform::is_directory(tmp / "folder\\Saves"));
}

TEST(UnusedRemovals, RemoveSafeAndRemoveIfInside) {
    TempDir tmp;
    write_file(tmp / "thin\\" + std::string(WARNING_FILE_NAME));
    write_file(tmp / "thin\\a.txt");
    write_file(tmp / "other\\b.txt");
    write_file(tmp / "base2\\c.txt");
    write_file(tmp / "base\\d.txt");
    TestLog log(tmp.path());

    EXPECT_EQ(run_ended_with([&] { remove_safe(tmp / "thin\\a.txt", "..", tmp / "VaM\\VaM.exe", log.logger); }),
              std::nullopt);
    EXPECT_FALSE(platform::entry_exists(tmp / "thin\\a.txt"));
    EXPECT_EQ(run_ended_with([&] { remove_safe(tmp / "other\\b.txt", "..", tmp / "VaM\\VaM.exe", log.logger); }),
              refusal("safe_remove_error", "Failed remove " + (tmp / "other\\b.txt")));

    EXPECT_EQ(run_ended_with([&] { remove_if_inside(tmp / "base\\d.txt", tmp / "base", log.logger); }), std::nullopt);
    EXPECT_FALSE(platform::entry_exists(tmp / "base\\d.txt"));
    // A sibling whose name merely begins with the base's name is not inside.
    EXPECT_EQ(run_ended_with([&] { remove_if_inside(tmp / "base2\\c.txt", tmp / "base", log.logger); }),
              refusal("safe_remove_error",
                      "Failed due to not same base path " + (tmp / "base2\\c.txt") + " " + (tmp / "base")));
    EXPECT_TRUE(platform::exists(tmp / "base2\\c.txt"));
}

TEST(PathUtilities, ConvertValidFileName) {
    // Characters that are not allowed are dropped, not replaced: without the "&" the two blanks
    // around it remain, giving "Tom  Jerry". Blanks at both ends go, both bytes of the accented
    // letter go, and a name with nothing left becomes empty without an error.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  Tom & Jerry: why?  ", "Tom  Jerry why"},
        {"Zo\xc3\xab_preset-1.0", "Zo_preset-1.0"},
        {"&&&", ""},
        {"", ""},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(convert_valid_file_name(name), expected) << name;
}

TEST(PathUtilities, ReplaceFolderPathByWindowsRules) {
    struct Case {
        std::string file, first, second, expected;
    };
    // Either slash is accepted and the result uses backslashes. A separator at the end of the file
    // path is dropped, so "C:/VaM/Saves/" gives "D:\\Thin\\Saves". When the path is the first
    // folder itself the remainder is empty, and the result ends in a separator.
    const std::vector<Case> cases = {
        {"C:\\VaM\\Saves\\a.json", "C:\\VaM", "D:\\Thin", "D:\\Thin\\Saves\\a.json"},
        {"C:/VaM/Saves/", "C:\\VaM\\", "D:/Thin", "D:\\Thin\\Saves"},
        {"C:\\VaM", "C:\\VaM", "D:\\Thin", "D:\\Thin\\"},
        {"C:\\x.txt", "C:\\", "D:\\Thin", "D:\\Thin\\x.txt"},
    };
    // The separator is passed in, so the Windows rules are checked the same way on every platform.
    for (const Case& c : cases) EXPECT_EQ(replace_folder_path(c.file, c.first, c.second, '\\'), c.expected) << c.file;
    // VaM2 begins with the same letters as the VaM folder but is a different one, so matching must
    // stop at whole path components. The exception's message is just the path that was not inside.
    for (const char* outside : {"C:\\VaM2\\a.json", "C:\\Other\\a.json"}) {
        try {
            replace_folder_path(outside, "C:\\VaM", "D:\\Thin", '\\');
            // Reached only when nothing was thrown; it records the failure and lets the loop go
            // on.
            ADD_FAILURE() << outside;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), outside);
        }
    }
}

TEST(OverlapWithMain, RefusesAThinVaMPathThatIsContainsOrLiesInsideTheMainInstallation) {
    SKIP_WITHOUT_JUNCTIONS();
    TempDir tmp;
    const std::string vam = make_installation(tmp / "games\\VaM");
    make_dirs(tmp / "elsewhere");
    platform::make_junction(vam, tmp / "alias_of_vam");
    platform::make_junction(tmp / "elsewhere", tmp / "games\\VaM\\to_elsewhere");
    platform::make_junction(tmp / "games\\VaM\\Saves", tmp / "alias_of_saves");
    struct Case {
        std::string thin;
        bool refused;
    };
    const std::vector<Case> cases = {
        {tmp / "games\\VaM", true},
        {tmp / "games\\VaM\\Saves", true},
        {tmp / "games\\VaM\\not\\yet", true},
        {tmp / "games", true},
        {tmp.path(), true},
        {tmp / "alias_of_vam", true},
        {tmp / "alias_of_vam\\thin", true},
        {tmp / "alias_of_saves\\thin", true},
        {tmp / "games\\VaM\\to_elsewhere\\thin", true},
        {tmp / "games\\VaM_thin", false},
        {tmp / "games\\VaM2", false},
        {tmp / "elsewhere\\thin", false},
    };
    TestLog log(tmp.path());
    for (const Case& c : cases) {
        const run_frame::Config config = make_config(vam, c.thin, false);
        const auto ended = run_ended_with([&] { refuse_thin_path_overlapping_main(config, log.logger); });
        if (c.refused) {
            EXPECT_EQ(ended, refusal("safe_rm_error", "Failed remove thin dir " + c.thin)) << c.thin;
        } else {
            EXPECT_EQ(ended, std::nullopt) << c.thin;
        }
    }
}
