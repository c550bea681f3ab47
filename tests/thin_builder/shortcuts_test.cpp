#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "command_entry/config.hpp"
#include "fixtures/capabilities.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/shortcut_reader.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "thin_builder/shortcuts.hpp"

using namespace fixtures;

namespace {

// Each ending begins with two blanks, which belong to the file name and follow the preset name
// directly.
const std::string kDesktop = "  - Launch (Desktop Mode).lnk";
const std::string kOpenvr = "  - Launch (OpenVR).lnk";
const std::string kExe = "  - Launch VaM.exe.lnk";

// The preset goes in unchanged: "Mine" with the OpenVR ending gives "VaM_Palimor - Mine  - Launch
// (OpenVR).lnk".
std::string shortcut_name(const std::string& preset, const std::string& ending) {
    return "VaM_Palimor - " + preset + ending;
}

// Sorted so that comparisons do not depend on the order in which the file system lists a folder.
std::vector<std::string> sorted_listing(const std::string& folder) {
    std::vector<std::string> names = platform::list_dir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// A main installation and a Thin VaM path (not created: shortcuts point into
// it all the same) in a temporary folder, with an output folder for the links.
class Shortcuts : public ::testing::Test {
protected:
    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order of their declaration.
    TempDir tmp;
    std::string vam = make_installation(tmp / "VaM");
    std::string thin = tmp / "VaM_thin";
    std::string out = tmp / "out";

    // Only the output folder is made. The Thin VaM path stays absent, which one of the tests
    // checks explicitly.
    void SetUp() override { make_dirs(out); }

    // Runs the command with the common arguments followed by extra. It reads the thin member at
    // the time of the call, so a test can change the path beforehand.
    RunOutput create(std::vector<std::string> extra, const RunOptions& options = {}) {
        std::vector<std::string> args = {"--vam-path", vam, "--vam-thin-path", thin, "--cli-mode", "create-shortcut"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_cli(args, options);
    }

    // Reads the shortcut with the project's parser and, when it is there,
    // with lnkinfo, and checks target, working folder and arguments.
    void expect_shortcut(const std::string& path, const std::string& target_file, const std::string& work_dir) {
        SCOPED_TRACE(path);
        // An ASSERT in a helper leaves only the helper, so the calling test carries on with its
        // next check. The trace above adds the path to each message.
        ASSERT_TRUE(platform::is_regular_file(path));
        const std::string target = platform::join(work_dir, target_file);
        const platform::ShellLinkFields link = read_shortcut(path);
        EXPECT_EQ(link.target, target);
        EXPECT_EQ(link.working_dir, work_dir);
        EXPECT_EQ(link.arguments, "");
        // Without lnkinfo the checks by the project's own parser have to do; with it, a second
        // reader must find the same values.
        if (!lnkinfo_available()) return;
        const LnkinfoReport report = run_lnkinfo(path);
        ASSERT_EQ(report.status, 0) << report.output;
        EXPECT_EQ(report.local_path, target) << report.output;
        EXPECT_EQ(report.working_dir, work_dir) << report.output;
        EXPECT_EQ(report.arguments, "") << report.output;
    }
};

// Compared as plain text, so the order of the keys, the missing blanks and the final line break
// are part of what is checked.
const std::string kSuccess = "{\"success\":true,\"data\":\"\",\"error\":false}\n";

}  // namespace

// Without a flag for a kind the command has nothing to write, and that counts as success, not as
// an error.
TEST_F(Shortcuts, NoFlagWritesNothingAndSucceeds) {
    const RunOutput output = create({"--shortcut-output-path", out, "--preset-name", "P"});
    EXPECT_EQ(output.status, 0) << output.err;
    EXPECT_EQ(output.out, kSuccess);
    EXPECT_TRUE(platform::list_dir(out).empty());
}

TEST_F(Shortcuts, OnlyOpenvrWritesOneShortcutIntoTheThinVam) {
    const RunOutput output = create({"--shortcut-output-path", out, "--shortcut-openvr", "--preset-name", "Mine"});
    EXPECT_EQ(output.out, kSuccess) << output.err;
    // Compares the complete listing, so a shortcut of another kind or a leftover temporary file
    // would fail here.
    ASSERT_EQ(platform::list_dir(out), std::vector<std::string>{shortcut_name("Mine", kOpenvr)});
    expect_shortcut(platform::join(out, shortcut_name("Mine", kOpenvr)), "VaM (OpenVR).bat", thin);
    EXPECT_FALSE(platform::entry_exists(thin)) << "nothing creates the Thin VaM";
}

TEST_F(Shortcuts, AllThreeFlagsWriteAllThreeKinds) {
    const RunOutput output = create({"--shortcut-output-path", out, "--shortcut-desktop", "--shortcut-openvr",
                                     "--shortcut-exe", "--preset-name", "P"});
    EXPECT_EQ(output.out, kSuccess) << output.err;
    EXPECT_EQ(sorted_listing(out).size(), 3u);
    expect_shortcut(platform::join(out, shortcut_name("P", kDesktop)), "VaM (Desktop Mode).bat", thin);
    expect_shortcut(platform::join(out, shortcut_name("P", kOpenvr)), "VaM (OpenVR).bat", thin);
    expect_shortcut(platform::join(out, shortcut_name("P", kExe)), "VaM.exe", thin);
}

// The kinds are written one after the other, desktop, OpenVR, exe, and the
// first that fails ends the command: those before it stay, none after it is
// tried. A folder standing at a shortcut's path makes that one fail.
TEST_F(Shortcuts, WrittenInOrderAndStoppedByTheFirstFailure) {
    // For each blocked kind, the kinds expected to be written before it. With OpenVR blocked,
    // desktop is there and exe is not.
    const struct {
        std::string blocked;
        std::vector<std::string> written;
    } cases[] = {
        {kDesktop, {}},
        {kOpenvr, {kDesktop}},
        {kExe, {kDesktop, kOpenvr}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocked);
        TempDir folder;
        const std::string blocked = platform::join(folder.path(), shortcut_name("P", c.blocked));
        make_dirs(blocked);
        // All three kinds are requested each time, so a missing file can only come from the
        // failure before it.
        const RunOutput output = create({"--shortcut-output-path", folder.path(), "--shortcut-desktop",
                                         "--shortcut-openvr", "--shortcut-exe", "--preset-name", "P"});
        const json result = output.result();
        EXPECT_EQ(result["success"], false);
        EXPECT_EQ(result["data"], "");
        const std::string error = result["error"].get<std::string>();
        EXPECT_EQ(error.rfind("Create shortcut error: ", 0), 0u) << error;
        EXPECT_NE(error.find(blocked), std::string::npos) << error;
        for (const std::string& ending : {kDesktop, kOpenvr, kExe}) {
            const std::string path = platform::join(folder.path(), shortcut_name("P", ending));
            const bool expected = std::find(c.written.begin(), c.written.end(), ending) != c.written.end();
            // The folder in the way must survive as a folder. Of the other two, a kind is a
            // regular file exactly when it comes earlier in the order.
            if (ending == c.blocked) {
                EXPECT_TRUE(platform::is_directory(path));
            } else {
                EXPECT_EQ(platform::is_regular_file(path), expected) << ending;
            }
        }
    }
}

TEST_F(Shortcuts, WithoutOutputPathTheyGoIntoTheMainInstallation) {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--shortcut-exe"},
          std::vector<std::string>{"--shortcut-exe", "--shortcut-output-path", ""}}) {
        SCOPED_TRACE(extra.size());
        const RunOutput output = create(extra);
        EXPECT_EQ(output.out, kSuccess) << output.err;
        // No --preset-name: the empty name leaves three blanks between the hyphens.
        const std::string path = platform::join(vam, "VaM_Palimor -   - Launch VaM.exe.lnk");
        expect_shortcut(path, "VaM.exe", thin);
        platform::remove_file(path);
    }
    EXPECT_TRUE(platform::list_dir(out).empty());
}

TEST_F(Shortcuts, PresetNameIsUsedExactlyAsGiven) {
    // The preset's own blanks add to the fixed ones: "  padded " has one before it and two after
    // it from the pattern, which makes three on each side. Nothing is trimmed, replaced or
    // dropped, including letters outside ASCII.
    const struct {
        std::string preset;
        std::string desktop_name;
    } cases[] = {
        {"", "VaM_Palimor -   - Launch (Desktop Mode).lnk"},
        {"  padded ", "VaM_Palimor -   padded   - Launch (Desktop Mode).lnk"},
        {"Ünïcödé Привет ビデオ 😀", "VaM_Palimor - Ünïcödé Привет ビデオ 😀  - Launch (Desktop Mode).lnk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        TempDir folder;
        const RunOutput output = create({"--shortcut-output-path", folder.path(), "--shortcut-desktop",
                                         "--shortcut-openvr", "--shortcut-exe", "--preset-name", c.preset});
        EXPECT_EQ(output.out, kSuccess) << output.err;
        const std::vector<std::string> expected = {
            c.desktop_name,
            "VaM_Palimor - " + c.preset + "  - Launch (OpenVR).lnk",
            "VaM_Palimor - " + c.preset + "  - Launch VaM.exe.lnk",
        };
        // A sorted copy, because expected[0] is still needed below as the desktop shortcut.
        std::vector<std::string> sorted_expected = expected;
        std::sort(sorted_expected.begin(), sorted_expected.end());
        EXPECT_EQ(sorted_listing(folder.path()), sorted_expected);
        expect_shortcut(platform::join(folder.path(), expected[0]), "VaM (Desktop Mode).bat", thin);
    }
}

// Non-ASCII in the Thin VaM's path must reach the link's target and working
// folder intact (the Unicode fields, not the ANSI one).
TEST_F(Shortcuts, NonAsciiThinVamPathSurvives) {
    SKIP_WITHOUT_UNICODE_SHORTCUT_TARGETS();
    thin = tmp / "VaM thïn Привет";
    const RunOutput output = create({"--shortcut-output-path", out, "--shortcut-exe", "--preset-name", "Ü"});
    EXPECT_EQ(output.out, kSuccess) << output.err;
    expect_shortcut(platform::join(out, shortcut_name("Ü", kExe)), "VaM.exe", thin);
}

TEST_F(Shortcuts, MissingOutputFolderFailsAndWritesNothing) {
    const std::string missing = tmp / "no such folder";
    const RunOutput output = create({"--shortcut-output-path", missing, "--shortcut-desktop", "--shortcut-exe"});
    EXPECT_EQ(output.status, 0);
    const json result = output.result();
    EXPECT_EQ(result["success"], false);
    EXPECT_EQ(result["data"], "");
    const std::string error = result["error"].get<std::string>();
    EXPECT_EQ(error.rfind("Create shortcut error: ", 0), 0u) << error;
    EXPECT_NE(error.find(platform::join(missing, shortcut_name("", kDesktop))), std::string::npos) << error;
    EXPECT_FALSE(platform::entry_exists(missing));
    EXPECT_TRUE(platform::list_dir(out).empty());
    EXPECT_EQ(sorted_listing(vam),
              (std::vector<std::string>{"AddonPackages", "AddonPackagesFilePrefs", "Saves", "VaM.exe"}));
}

// The same folder written relative to the current folder.
std::string relative_to_current_folder(const std::string& absolute) {
    // Adds one ".." for each separator in the current folder, which leads up to the root, and then
    // the absolute path without its root. From /a/b, the path /tmp/x becomes ../../tmp/x.
    std::string relative;
    const std::string cwd = platform::current_directory();
    for (char c : cwd) {
        if (c == platform::sep) relative = platform::join(relative, "..");
    }
    return platform::join(relative, absolute.substr(absolute.find(platform::sep) + 1));
}

// Relative Thin VaM and output paths are made absolute against the current
// folder, so a shortcut never depends on where it is opened from.
TEST_F(Shortcuts, RelativePathsAreMadeAbsolute) {
    run_frame::Config config;
    config.vam_path = vam;
    config.vam_thin_path = relative_to_current_folder(thin);
    if (platform::make_absolute(config.vam_thin_path) != thin) {
        GTEST_SKIP() << "the temporary folder cannot be reached by a relative path from the current folder";
    }
    thin_builder::generate_shortcuts(config, false, false, false, true, relative_to_current_folder(out), "P");
    expect_shortcut(platform::join(out, shortcut_name("P", kExe)), "VaM.exe", thin);
}

TEST(ShortcutsDirect, AllShortcutsWritesEveryKindWhateverTheFlags) {
    TempDir tmp;
    run_frame::Config config;
    config.vam_path = make_installation(tmp / "VaM");
    config.vam_thin_path = tmp / "VaM_thin";
    thin_builder::generate_shortcuts(config);
    EXPECT_EQ(
        sorted_listing(config.vam_path),
        (std::vector<std::string>{"AddonPackages", "AddonPackagesFilePrefs", "Saves", "VaM.exe",
                                  shortcut_name("", kDesktop), shortcut_name("", kOpenvr), shortcut_name("", kExe)}));
}

TEST(ShortcutsDirect, SaveShortcutJoinsArgumentsWithBlanks) {
    TempDir tmp;
    // No list and an empty list both give an empty field. The items are joined with one blank and
    // without quotes, so the empty item in the last case leaves two blanks in a row, and "a b" can
    // no longer be told from two items.
    const struct {
        std::optional<std::vector<std::string>> arguments;
        std::string expected;
    } cases[] = {
        {std::nullopt, ""},
        {std::vector<std::string>{}, ""},
        {std::vector<std::string>{"-vrmode", "None"}, "-vrmode None"},
        {std::vector<std::string>{"a b", "", "c"}, "a b  c"},
    };
    for (const auto& c : cases) {
        // The same path is used in every round, so each call after the first must also replace an
        // existing shortcut.
        const std::string path = tmp / "s.lnk";
        thin_builder::save_shortcut(path, tmp / "VaM.exe", tmp.path(), c.arguments);
        EXPECT_EQ(read_shortcut(path).arguments, c.expected);
    }
}

TEST_F(Shortcuts, CommandIsLoggedAndNothingElseFromTheShortcuts) {
    TempDir drive;
    // The log folder is made beforehand under a temporary folder that is passed as the system
    // drive, so the log is written there and can be read back.
    make_dirs(drive / "VaM_Palimor_logs");
    RunOptions options;
    options.system_drive_root = drive.path();
    const RunOutput output =
        create({"--shortcut-output-path", out, "--shortcut-exe", "--logging-level", "INFO"}, options);
    EXPECT_EQ(output.out, kSuccess) << output.err;
    const std::string log = read_file(drive / "VaM_Palimor_logs\\VaM_Palimor_10.0.0_log_B.txt");
    EXPECT_NE(log.find(" INFO - Command: Create shortcut\n"), std::string::npos) << log;
    // No shortcut's file name may appear in the log, even at the INFO level.
    EXPECT_EQ(log.find(".lnk"), std::string::npos) << log;
}
