#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "command_entry/options.hpp"
#include "fixtures/capabilities.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/thin_tree.hpp"
#include "package_catalogue/dependencies.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "thin_builder/thin_build.hpp"

using namespace fixtures;
using namespace thin_builder;

namespace {

// A stamp that a file written during the test would not get by itself. Finding it on a copied file
// therefore shows that the build carried the time over.
constexpr long long kOldTime = 1'200'000'000'000'000'000LL;

// A main installation with an item of every kind the build tells apart.
std::string make_sample_vam(const TempDir& tmp) {
    const std::string vam = make_installation(tmp / "VaM");
    write_file(tmp / "VaM\\readme.txt", "readme");
    set_mtime_ns(tmp / "VaM\\readme.txt", kOldTime);
    write_file(tmp / "VaM\\Custom\\Atom\\Person\\look.json", "look");
    set_mtime_ns(tmp / "VaM\\Custom\\Atom\\Person\\look.json", kOldTime);
    make_dirs(tmp / "VaM\\scene");
    make_dirs(tmp / "VaM\\savesX");
    write_file(tmp / "VaM\\AddonPackagesOld", "old");
    make_dirs(tmp / "VaM\\VaM_Palimor_logs");
    write_file(tmp / "VaM\\vam_palimor.exe");
    write_file(tmp / "VaM\\VAM_PALIMOR_RESTORE_HIDDEN_FILES.bat");
    write_file(tmp / "VaM\\AddonPac\u212Aages\\A.B.1.var");  // KELVIN SIGN: "addonpackages" in lower case
    write_package(tmp / "VaM\\AddonPackages\\A.B.1.var");
    write_package(tmp / "VaM\\AddonPackages\\Sub\\Deeper\\C.D.2.var");
    set_mtime_ns(tmp / "VaM\\AddonPackages\\Sub\\Deeper\\C.D.2.var", kOldTime);
    write_package(tmp / "VaM\\AddonPackages\\E.F.1.var");
    make_dirs(tmp / "VaM\\Saves\\Scene");
    write_file(tmp / "VaM\\Saves\\Scene\\s.json");
    make_dirs(tmp / "VaM\\Saves\\scene_backup");
    make_dirs(tmp / "VaM\\Saves\\Person");
    write_file(tmp / "VaM\\Saves\\options.json", "{}");
    write_file(tmp / "outside\\linked\\o.txt", "outside");
    make_symlink(tmp / "outside\\linked", tmp / "VaM\\linked_dir", true);
    return vam;
}

package_catalogue::Dependencies deps_of(const std::vector<std::string>& vars) {
    package_catalogue::Dependencies deps;
    for (const std::string& var : vars) deps.vars_to_link.insert(native(var));
    return deps;
}

run_frame::CliArgs args_with_preset(const std::string& preset) {
    run_frame::CliArgs cli_args;
    cli_args.preset_name = preset;
    return cli_args;
}

std::string warning_file(const std::string& thin) { return platform::join(thin, WARNING_FILE_NAME); }

// Two names are hard links of one file when their identities match. The is_link check comes first
// so that a symbolic link leading to b is not counted as a second name of it.
bool is_hard_link_of(const std::string& a, const std::string& b) {
    return !platform::is_link(a) && platform::file_identity(a) == platform::file_identity(b);
}

// The parameter is the mode: false builds with links, true with copies. Expectations such as
// !copy_mode() flip with it, which lets one test body serve both.
class ThinBuild : public ::testing::TestWithParam<bool> {
protected:
    bool copy_mode() const { return GetParam(); }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(BothModes, ThinBuild, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CopyMode" : "LinkMode"; });

TEST(ThinBuildNames, TopLevelAndSavesItemsCarriedOrLeftOut) {
    // U+212A KELVIN SIGN is "k" in lower case; U+0130 is "i" and a combining
    // dot, so "VAM_PAL\u0130MOR" does not begin with "vam_palimor".
    for (const char* name :
         {"AddonPackages", "addonpackages", "ADDONPACKAGES", "Saves", "saves", "SAVES", "vam_palimor",
          "VaM_Palimor_logs", "VAM_PALIMOR_RESTORE_HIDDEN_FILES.bat", "AddonPac\u212Aages", "ADDONPAC\u212AAGES"}) {
        EXPECT_FALSE(is_carried_from_vam(name)) << name;
    }
    for (const char* name :
         {"AddonPackages2", "addonpackages_old", "SavesX", "saves ", "scene", "VaM.exe", "my_vam_palimor", "vam_palimo",
          "VAM_PAL\u0130MOR", "AddonPac\u212Aages2", "AddonPa\u212Aages"}) {
        EXPECT_TRUE(is_carried_from_vam(name)) << name;
    }
    for (const char* name : {"scene", "Scene", "SCENE"}) EXPECT_FALSE(is_carried_from_saves(name)) << name;
    for (const char* name : {"scene_backup", "scenes", "Person", "options.json"}) {
        EXPECT_TRUE(is_carried_from_saves(name)) << name;
    }
}

TEST_P(ThinBuild, LayoutOfTheFinishedThinVaM) {
    SKIP_WITHOUT_JUNCTIONS();
    SKIP_WITHOUT_SYMLINKS();
    TempDir tmp;
    const std::string vam = make_sample_vam(tmp);
    const std::string thin = tmp / "VaM_thin";
    const auto config = make_config(vam, thin, copy_mode());
    TestLog log(tmp.path());

    ASSERT_EQ(run_ended_with([&] {
                  start_copy_or_link(config, deps_of({"A.B.1.var", "Sub\\Deeper\\C.D.2.var"}), args_with_preset("abc"),
                                     log.logger);
              }),
              std::nullopt);

    std::vector<std::string> names = platform::list_dir(thin);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"AddonPackages", "AddonPackagesFilePrefs", "AddonPackagesOld", "Custom",
                                               "Saves", "VaM.exe", WARNING_FILE_NAME, "linked_dir", "readme.txt",
                                               "savesX", "scene"}));
    EXPECT_EQ(read_file(warning_file(thin)), "abc");

    for (const char* file : {"VaM.exe", "readme.txt", "AddonPackagesOld"}) {
        const std::string src = platform::join(vam, file), dst = platform::join(thin, file);
        EXPECT_EQ(read_file(dst), read_file(src)) << file;
        EXPECT_EQ(is_hard_link_of(dst, src), !copy_mode()) << file;
        EXPECT_EQ(platform::link_count(src), copy_mode() ? 1u : 2u) << file;
    }
    EXPECT_EQ(mtime_ns(platform::join(thin, "readme.txt")), kOldTime);
    for (const char* folder : {"Custom", "scene", "savesX", "linked_dir", "AddonPackagesFilePrefs"}) {
        const std::string dst = platform::join(thin, folder);
        EXPECT_TRUE(platform::is_directory(dst)) << folder;
        EXPECT_EQ(platform::is_link(dst), !copy_mode()) << folder;
        if (!copy_mode()) {
            EXPECT_EQ(std::filesystem::read_symlink(dst).string(), platform::join(vam, folder)) << folder;
        }
    }
    EXPECT_EQ(read_file(thin + native("\\linked_dir\\o.txt")), "outside");
    if (copy_mode()) {
        EXPECT_EQ(mtime_ns(thin + native("\\Custom\\Atom\\Person\\look.json")), kOldTime);
        EXPECT_EQ(platform::link_count(tmp / "outside\\linked\\o.txt"), 1u);
    }

    // A fresh AddonPackages with the packages at their places.
    const std::string packages = platform::join(thin, "AddonPackages");
    EXPECT_FALSE(platform::is_link(packages));
    EXPECT_FALSE(platform::entry_exists(platform::join(packages, "E.F.1.var")));
    for (const char* var : {"A.B.1.var", "Sub\\Deeper\\C.D.2.var"}) {
        const std::string src = platform::join(vam, "AddonPackages", native(var));
        const std::string dst = platform::join(packages, native(var));
        EXPECT_EQ(read_file(dst), read_file(src)) << var;
        EXPECT_EQ(is_hard_link_of(dst, src), !copy_mode()) << var;
    }
    EXPECT_EQ(mtime_ns(platform::join(packages, native("Sub\\Deeper\\C.D.2.var"))), kOldTime);

    // A fresh Saves whose items are linked in both modes, without its scene.
    const std::string saves = platform::join(thin, "Saves");
    EXPECT_FALSE(platform::is_link(saves));
    std::vector<std::string> saved = platform::list_dir(saves);
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (std::vector<std::string>{"Person", "options.json", "scene_backup"}));
    EXPECT_TRUE(is_hard_link_of(platform::join(saves, "options.json"), platform::join(vam, "Saves", "options.json")));
    EXPECT_TRUE(platform::is_link(platform::join(saves, "Person")));
    EXPECT_TRUE(platform::is_link(platform::join(saves, "scene_backup")));

    const std::string text = log.text();
    EXPECT_NE(text.find("Copy or link: "), std::string::npos);
    EXPECT_NE(text.find(" 2 var files"), std::string::npos) << text;
    EXPECT_NE(text.find("INFO - Creating Saves"), std::string::npos) << text;
    EXPECT_EQ(text.find("Copy instead of link"), std::string::npos) << text;
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
}

TEST_P(ThinBuild, WarningFileHoldsThePresetNameAsItsOnlyBytes) {
    // An empty name, a plain one and one of 11 bytes, 8 of them outside ASCII. The exact
    // comparison would catch an added line end, a byte order mark or a changed encoding.
    for (const std::string preset : {"", "abc", "Zo\xc3\xab \xe6\x97\xa5\xe6\x9c\xac"}) {
        TempDir tmp;
        const std::string vam = make_installation(tmp / "VaM");
        drop_default_folders_without_junctions(vam);
        const std::string thin = tmp / "VaM_thin";
        TestLog log(tmp.path());
        start_copy_or_link(make_config(vam, thin, copy_mode()), deps_of({}), args_with_preset(preset), log.logger);
        EXPECT_EQ(read_file(warning_file(thin)), preset);
        EXPECT_TRUE(platform::list_dir(platform::join(thin, "AddonPackages")).empty());
        EXPECT_NE(log.text().find(" 0 var files"), std::string::npos);
    }
}

// Neither deep nor deep\er exists beforehand, so the build has to make the whole chain of folders.
TEST_P(ThinBuild, MissingParentsOfTheThinVaMAreCreated) {
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    drop_default_folders_without_junctions(vam);
    const std::string thin = tmp / "deep\\er\\VaM_thin";
    TestLog log(tmp.path());
    start_copy_or_link(make_config(vam, thin, copy_mode()), deps_of({}), args_with_preset(""), log.logger);
    EXPECT_TRUE(platform::exists(warning_file(thin)));
}

TEST_P(ThinBuild, RebuildReplacesARecognisedThinVaM) {
    SKIP_WITHOUT_JUNCTIONS();
    TempDir tmp;
    const std::string vam = make_sample_vam(tmp);
    const std::string thin = tmp / "VaM_thin";
    const auto config = make_config(vam, thin, copy_mode());
    TestLog log(tmp.path());
    start_copy_or_link(config, deps_of({"A.B.1.var", "E.F.1.var"}), args_with_preset("old"), log.logger);
    // A file no build would write. It survives if the old folder is merely written over, and
    // vanishes only if the folder is removed first.
    write_file(platform::join(thin, "left_over.txt"));

    start_copy_or_link(config, deps_of({"A.B.1.var"}), args_with_preset("new"), log.logger);

    EXPECT_EQ(read_file(warning_file(thin)), "new");
    EXPECT_FALSE(platform::entry_exists(platform::join(thin, "left_over.txt")));
    EXPECT_FALSE(platform::entry_exists(platform::join(thin, "AddonPackages", "E.F.1.var")));
    EXPECT_TRUE(platform::exists(platform::join(thin, "AddonPackages", "A.B.1.var")));
    // The first build's names are gone, so the main files carry one more name
    // only in a link build.
    EXPECT_EQ(platform::link_count(platform::join(vam, "VaM.exe")), copy_mode() ? 1u : 2u);
    // After the first link build this package had two names. A count of 1 shows that removal
    // dropped the thin name and left the main package in place.
    EXPECT_EQ(platform::link_count(platform::join(vam, "AddonPackages", "E.F.1.var")), 1u);
    // Removing the old thin folder must take away linked_dir itself without descending into it, or
    // this file would be lost.
    EXPECT_EQ(read_file(tmp / "outside\\linked\\o.txt"), "outside");
}

TEST_P(ThinBuild, UnrecognisedEntryAtTheThinPathIsRefusedUntouched) {
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    write_file(tmp / "folder\\VaM.exe", "single name");
    write_file(tmp / "folder\\data.txt", "data");
    write_file(tmp / "plain_file", "plain");
    TestLog log(tmp.path());
    for (const std::string& thin : {tmp / "folder", tmp / "plain_file"}) {
        const auto before = snapshot_tree(tmp.path());
        const auto ended = run_ended_with([&] {
            start_copy_or_link(make_config(vam, thin, copy_mode()), deps_of({}), args_with_preset(""), log.logger);
        });
        EXPECT_EQ(ended,
                  (json{{"success", false}, {"data", "Failed remove thin dir " + thin}, {"error", "safe_rm_error"}}));
        auto after = snapshot_tree(tmp.path());
        after.erase("test_log.txt");
        auto expected = before;
        expected.erase("test_log.txt");
        EXPECT_EQ(describe_differences(expected, after), "") << thin;
    }
}

TEST_P(ThinBuild, FailuresCarryTheirStepsPrefix) {
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    drop_default_folders_without_junctions(vam);
    write_file(tmp / "a_file");
    TestLog log(tmp.path());

    // The Thin VaM folder cannot be made below a file.
    auto ended = run_ended_with([&] {
        start_copy_or_link(make_config(vam, tmp / "a_file\\VaM_thin", copy_mode()), deps_of({}), args_with_preset(""),
                           log.logger);
    });
    ASSERT_TRUE(ended.has_value());
    // rfind with position 0 can match only at the very start, so this is a starts-with check; the
    // text after the prefix is left open.
    EXPECT_EQ((*ended)["error"].get<std::string>().rfind("Error removing previous state: ", 0), 0u) << *ended;
    EXPECT_EQ((*ended)["data"], "");

    // A package that is not there cannot be placed.
    ended = run_ended_with([&] {
        start_copy_or_link(make_config(vam, tmp / "thin1", copy_mode()), deps_of({"Gone.Pkg.1.var"}),
                           args_with_preset(""), log.logger);
    });
    ASSERT_TRUE(ended.has_value());
    const std::string error = (*ended)["error"].get<std::string>();
    EXPECT_EQ(error.rfind("Error copy/link var files: ", 0), 0u) << error;
    EXPECT_NE(error.find("Gone.Pkg.1.var"), std::string::npos) << error;

    // A main installation without Saves leaves an empty Saves behind.
    platform::remove_empty_dir_or_link(platform::join(vam, "Saves"));
    ended = run_ended_with([&] {
        start_copy_or_link(make_config(vam, tmp / "thin2", copy_mode()), deps_of({}), args_with_preset(""), log.logger);
    });
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ((*ended)["error"].get<std::string>().rfind("Error creating Saves folder: ", 0), 0u) << *ended;
    // The new Saves is made before the main one is read, which is why the failure still leaves an
    // empty folder.
    EXPECT_TRUE(platform::is_directory(tmp / "thin2\\Saves"));
    EXPECT_TRUE(platform::list_dir(tmp / "thin2\\Saves").empty());
}

// Placed on several threads, every package is still tried, and the failure
// reported is the first in the packages' order, in a sub-folder or not.
TEST_P(ThinBuild, FirstFailingPackageInOrderIsReportedAndTheRestPlaced) {
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    drop_default_folders_without_junctions(vam);
    std::vector<std::string> present;
    for (int i = 0; i < 12; ++i) {
        for (const std::string folder : {"", "D\\", "E\\F\\"}) {
            present.push_back(folder + "C.P" + std::to_string(i) + ".1.var");
            write_package(platform::join(vam, "AddonPackages", native(present.back())));
        }
    }
    std::vector<std::string> requested = present;
    requested.push_back("A\\Gone.A.1.var");  // first in order, not there
    requested.push_back("B.Gone.1.var");     // at the top, not there
    const std::string thin = tmp / "VaM_thin";
    auto config = make_config(vam, thin, copy_mode());
    config.worker_threads = 8;
    TestLog log(tmp.path());

    const auto ended =
        run_ended_with([&] { start_copy_or_link(config, deps_of(requested), args_with_preset(""), log.logger); });
    ASSERT_TRUE(ended.has_value());
    const std::string error = (*ended)["error"].get<std::string>();
    EXPECT_EQ(error.rfind("Error copy/link var files: ", 0), 0u) << error;
    EXPECT_NE(error.find(native("A\\Gone.A.1.var")), std::string::npos) << error;
    EXPECT_EQ(error.find("B.Gone.1.var"), std::string::npos) << error;
    for (const std::string& relpath : present) {
        const std::string placed = platform::join(thin, "AddonPackages", native(relpath));
        EXPECT_TRUE(platform::exists(placed)) << relpath;
    }
}

// Hard links cannot span file systems. Top-level files then fall back to a copy with a log line,
// whereas the package step has no such fallback and ends the build.
TEST(ThinBuildAcrossDrives, LinkModeCopiesTopLevelFilesButNoPackage) {
    SKIP_WITHOUT_JUNCTIONS();
    const std::string shm = native("/dev/shm");
    // The test needs /dev/shm to be on another volume than the temporary directory. The folder
    // check runs first, so identity is not asked of a path that may be missing.
    if (!platform::is_directory(shm) ||
        platform::file_identity(shm).volume ==
            platform::file_identity(std::filesystem::temp_directory_path().string()).volume) {
        GTEST_SKIP() << "no second file system";
    }
    TempDir tmp;
    const std::string vam = make_sample_vam(tmp);
    const std::string thin =
        platform::join(shm, "palimor_thin_" + std::filesystem::path(tmp.path()).filename().string());
    // The thin folder lies outside tmp and needs its own cleanup. It is set up before the build so
    // that it also covers an early exit through ASSERT_TRUE.
    const RemoveAtEnd cleanup{thin};
    TestLog log(tmp.path());
    const auto ended = run_ended_with([&] {
        start_copy_or_link(make_config(vam, thin, false), deps_of({"A.B.1.var"}), args_with_preset(""), log.logger);
    });
    const std::string text = log.text();
    EXPECT_NE(text.find("Copy instead of link: " + platform::join(vam, "VaM.exe")), std::string::npos) << text;
    EXPECT_NE(text.find("Copy instead of link: " + platform::join(vam, "readme.txt")), std::string::npos) << text;
    // Folder links can cross volumes, so Custom is still linked although the files beside it were
    // copied.
    EXPECT_TRUE(platform::is_link(platform::join(thin, "Custom")));
    ASSERT_TRUE(ended.has_value());
    const std::string error = (*ended)["error"].get<std::string>();
    EXPECT_EQ(error.rfind("Error copy/link var files: ", 0), 0u) << error;
}
