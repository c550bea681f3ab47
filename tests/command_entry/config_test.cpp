// Run configuration: resolved folders, derived paths, the copy decision, the
// early "cli_config_error" report and the run header.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "command_entry/config.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/log_records.hpp"
#include "platform/fs.hpp"
#include "platform/system.hpp"
#include "run_frame/result.hpp"

using namespace command_entry;
using namespace run_frame;
using fixtures::LogRoot;
using fixtures::TempDir;
using platform::Partition;

namespace {

// A run environment that counts how often its partition list is read and its
// executable folder asked for.
struct TestEnv {
    std::ostringstream out, err;
    int partition_reads = 0;
    int executable_folder_asks = 0;
    RunEnvironment env;

    TestEnv(std::vector<Partition> partitions, const std::string& drive_root, const std::string& executable_folder) {
        env.out = &out;
        env.err = &err;
        env.executable_folder = [this, executable_folder] {
            ++executable_folder_asks;
            return executable_folder;
        };
        env.system_drive_root = drive_root;
        env.partitions = [this, partitions] {
            ++partition_reads;
            return partitions;
        };
    }
};

// Takes the mount point from the fixtures and replaces only the file system type, so that a test
// can turn NTFS on or off for its folders.
std::vector<Partition> root_partition(const std::string& fs_type) {
    return {Partition{fixtures::fake_partitions(true).front().first, fs_type, "testdev"}};
}

CliArgs args_for(const std::string& vam_path) {
    CliArgs args;
    args.vam_path = vam_path;
    return args;
}

// Runs the current folder change back when the test ends.
class InFolder {
public:
    // The old folder is saved before the change. Tests declare this object after their TempDir, so
    // it is destroyed first and the process has left the temporary folder by the time the TempDir
    // goes.
    explicit InFolder(const std::string& folder) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

}  // namespace

// --- get_config -----------------------------------------------------------

TEST(Config, FoldersAreMadeAbsoluteAndPathsDerived) {
    // Relative folders are resolved against the current folder, which is why the test moves into
    // the temporary one before it calls get_config.
    TempDir tmp;
    const std::string vam = fixtures::make_installation(tmp / "Games/VaM");
    LogRoot log_root;
    TestEnv test(root_partition("NTFS"), log_root.path(), "/nowhere");
    InFolder in_tmp(tmp.path());

    // "Games/./x/../VaM//" has to come out as "Games/VaM": the "." goes, "x" and ".." cancel each
    // other, and the trailing separators are dropped. The test creates no "x" folder.
    CliArgs args = args_for(fixtures::native("Games/./x/../VaM//"));
    args.vam_thin_path = fixtures::native("Thin/Here/");
    const ConfiguredRun run = get_config(args, test.env);
    const Config& c = run.config;
    auto under = [&](const std::string& relative) { return tmp / relative; };
    EXPECT_EQ(c.vam_path, vam);
    EXPECT_EQ(c.vam_exe_path, under("Games/VaM/VaM.exe"));
    EXPECT_EQ(c.vam_thin_path, under("Thin/Here"));
    EXPECT_EQ(c.addon_packages_path, under("Games/VaM/AddonPackages"));
    EXPECT_EQ(c.addon_packages_file_prefs_path, under("Games/VaM/AddonPackagesFilePrefs"));
    EXPECT_EQ(c.plugins_user_defaults_path, under("Games/VaM/Custom/PluginPresets/Plugins_UserDefaults.vap"));
    EXPECT_EQ(c.saved_scenes_path, under("Games/VaM/Saves/scene"));
    EXPECT_EQ(c.saved_appearances_path, under("Games/VaM/Saves/Person/Appearance"));
    EXPECT_EQ(c.saved_appearances_vap_path, under("Games/VaM/Custom/Atom/Person/Appearance"));
    EXPECT_EQ(c.saved_clothing_vap_path, under("Games/VaM/Custom/Atom/Person/Clothing"));
    EXPECT_EQ(c.saved_hair_vap_path, under("Games/VaM/Custom/Atom/Person/Hair"));
    EXPECT_EQ(c.addon_packages_thin_path, under("Thin/Here/AddonPackages"));
    EXPECT_EQ(c.files_hidden_path, under("Games/VaM/VaM_Palimor_RESTORE_HIDDEN_FILES.bat"));
    EXPECT_TRUE(c.is_ntfs);
    // On NTFS without the copy option the build links instead of copying.
    EXPECT_FALSE(c.copy_files);
    // One reading of the partition list has to serve the whole configuration.
    EXPECT_EQ(test.partition_reads, 1);
}

TEST(Config, MainInstallationDefaultsToTheExecutableFolder) {
    TempDir tmp;
    const std::string vam = fixtures::make_installation(tmp / "Games/VaM");
    LogRoot log_root;
    for (const std::optional<std::string>& given : {std::optional<std::string>(), std::optional<std::string>("")}) {
        TestEnv test(root_partition("NTFS"), log_root.path(), vam + platform::sep);
        CliArgs args;
        args.vam_path = given;
        args.vam_thin_path = given;  // empty counts as absent, too
        const ConfiguredRun run = get_config(args, test.env);
        EXPECT_EQ(run.config.vam_path, vam);
        EXPECT_EQ(run.config.vam_thin_path, tmp / "Games/VaM_thin");
        EXPECT_EQ(test.executable_folder_asks, 1);
    }
}

// Finding the executable's folder can fail (a file system that cannot name
// the executable): only a run that needs it may end on that.
TEST(Config, ExecutableFolderIsAskedOnlyWithoutVamPath) {
    TempDir tmp;
    const std::string vam = fixtures::make_installation(tmp / "VaM");
    LogRoot log_root;
    struct Case {
        std::string name;
        std::vector<std::string> vam_path_args;
        bool asked;
    };
    const std::vector<Case> cases{
        {"--vam-path given", {"--vam-path", vam}, false},
        {"--vam-path=given", {"--vam-path=" + vam}, false},
        {"no --vam-path", {}, true},
        {"empty --vam-path", {"--vam-path", ""}, true},
    };
    for (const Case& c : cases) {
        TestEnv test(root_partition("NTFS"), log_root.path(), vam);
        test.env.executable_folder = [&test]() -> std::string {
            ++test.executable_folder_asks;
            throw platform::FsError("[WinError 1] Incorrect function.: 'R:\\vam_palimor.exe' (resolve links)");
        };
        test.env.args = c.vam_path_args;
        test.env.args.insert(test.env.args.end(), {"--cli-mode", "unhide-files"});
        const int status = run(test.env);
        EXPECT_EQ(test.executable_folder_asks, c.asked ? 1 : 0) << c.name;
        if (c.asked) {
            // As any failure of the prologue's configuration: no result line.
            EXPECT_EQ(status, 1) << c.name;
            EXPECT_EQ(test.out.str(), "") << c.name;
            EXPECT_NE(test.err.str().find("Incorrect function.: 'R:\\vam_palimor.exe'"), std::string::npos)
                << c.name << ": " << test.err.str();
        } else {
            EXPECT_EQ(status, 0) << c.name;
            EXPECT_EQ(test.out.str(), "{\"success\":true,\"data\":\"\",\"error\":false}\n") << c.name;
            EXPECT_EQ(test.err.str(), "") << c.name;
        }
    }
}

TEST(Config, ThinDefaultBesideARootFolderStaysOnThatRoot) {
    // The default is the main folder joined with ".." and "VaM_thin", made
    // absolute: ".." above a root is the root.
    const std::string root = platform::system_drive_root();  // "/", or "C:\\" on Windows
    EXPECT_EQ(platform::make_absolute(platform::join(root, "..", "VaM_thin")), platform::join(root, "VaM_thin"));
    // The drive form is checked on every platform by naming the separator: ".." has nothing to
    // remove above "D:\" and disappears.
    EXPECT_EQ(platform::normalise("D:\\..\\VaM_thin", '\\'), "D:\\VaM_thin");
}

TEST(Config, MissingInstallationEndsWithCliConfigError) {
    struct Case {
        std::string name;
        bool make_folder;
    };
    // The first case lacks the folder altogether, the second has the folder but no VaM.exe in it.
    // Both must give the same report.
    for (const Case& c : std::vector<Case>{{"no folder", false}, {"no VaM.exe", true}}) {
        TempDir tmp;
        const std::string vam = tmp / "VaM";
        if (c.make_folder) fixtures::make_dirs(vam);
        LogRoot log_root;
        TestEnv test(root_partition("NTFS"), log_root.path(), "/nowhere");
        // Goes through run instead of get_config, as the subject here is the printed report and
        // the exit status. DEBUG is requested, yet no log file may appear, because the failure
        // comes before the file log is set up.
        test.env.args = {"--vam-path", vam, "--logging-level", "DEBUG", "--cli-mode", "unhide-files"};
        const int status = run(test.env);
        // The message names both paths even when only VaM.exe is missing.
        const std::string data = "ERROR: One or more of these " + vam + " " + platform::join(vam, "VaM.exe") +
                                 " do not exist. Have you placed the files in the correct location?";
        const json expected = {{"success", false}, {"data", data}, {"error", "cli_config_error"}};
        // The status is 0 although the run failed, so a caller has to read "success" in the
        // printed result.
        EXPECT_EQ(status, 0) << c.name;
        // The third argument of dump escapes non-ASCII characters, so standard output is pure
        // ASCII. The record on the error stream, compared below, keeps them as UTF-8.
        EXPECT_EQ(test.out.str(), expected.dump(-1, ' ', true) + "\n") << c.name;
        // The early log has no file: its error record is the plain text form.
        EXPECT_EQ(test.err.str(), expected.dump() + "\n") << c.name;
        // The folders are checked before the drive, so a missing installation costs no partition
        // read.
        EXPECT_EQ(test.partition_reads, 0) << c.name;
        EXPECT_FALSE(log_root.log_exists()) << c.name;
    }
}

TEST(Config, ExistenceTestAcceptsAnyKindOfEntry) {
    // Here VaM.exe only has to exist; the installation check judges its kind.
    TempDir tmp;
    const std::string vam = tmp / "VaM";
    // Creates VaM.exe as a folder, which must still satisfy get_config.
    fixtures::make_dirs(platform::join(vam, "VaM.exe"));
    LogRoot log_root;
    TestEnv test(root_partition("NTFS"), log_root.path(), "/nowhere");
    const ConfiguredRun run = get_config(args_for(vam), test.env);
    EXPECT_EQ(run.config.vam_path, vam);
}

TEST(Config, CopyDecisionAndHeaderRecords) {
    struct Case {
        std::string fs_type;
        bool copy_option;
        bool copy_files;
        // Ends the drive record. "True " keeps its trailing blank, since the message is compared
        // character by character.
        std::string ntfs_line_tail;
    };
    const std::string slower = "False  . Thin VaM updating will be slower and it will utilize extra disk space.";
    // Files are copied when the option asks for it or when the drive is not NTFS. Only NTFS
    // without the option, the first row, leads to links.
    const std::vector<Case> cases{
        {"NTFS", false, false, "True "},
        {"NTFS", true, true, "True "},
        {"exFAT", false, true, slower},
        {"exFAT", true, true, slower},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        const std::string vam = fixtures::make_installation(tmp / "VaM");
        LogRoot log_root;
        TestEnv test(root_partition(c.fs_type), log_root.path(), "/nowhere");
        CliArgs args = args_for(vam);
        args.copy_files = c.copy_option;
        args.logging_level = LOGGING_LEVEL_INFO;
        args.cli_mode = "create-thin";
        args.include_favorites = false;
        args.include_user_default_plugins = true;
        // The last two bytes are one accented letter in UTF-8, which the log record has to keep
        // unescaped.
        args.preset_name = "P\xc3\xa9";
        const ConfiguredRun run = get_config(args, test.env);
        EXPECT_EQ(run.config.copy_files, c.copy_files) << c.fs_type << c.copy_option;
        EXPECT_EQ(run.config.is_ntfs, c.fs_type == "NTFS");

        const auto records = log_root.records();
        // Stops the test here when the number differs, as the checks below index the records. The
        // four are the separator, the version, the configuration and the drive.
        ASSERT_EQ(records.size(), 4u);
        for (const auto& record : records) EXPECT_EQ(record.level, "INFO");
        EXPECT_EQ(records[0].message, "\n\n\n" + std::string(80, '*'));
        EXPECT_EQ(records[1].message, "VaM Palimor version: 10.0.0");
        // "VaM Thin Path" is null because the option was not given, although the configuration
        // itself holds a default. "Copy files" shows the decision, not the option: exFAT without
        // the option shows true. The comparison is made on the dumped text, so the order of the
        // keys counts as well.
        const json shown = {{"VaM Path", vam},
                            {"VaM Thin Path", nullptr},
                            {"Exclude vars with missing deps", false},
                            {"Copy files", c.copy_files},
                            {"Command", "create-thin"},
                            {"Include Favorites", false},
                            {"Include User Default Plugins", true},
                            {"Preset name", "P\xc3\xa9"}};
        EXPECT_EQ(records[2].message, "Configuration: " + shown.dump());
        EXPECT_EQ(records[3].message, "Drive containing " + vam + " is NTFS: " + c.ntfs_line_tail);
        EXPECT_EQ(test.err.str(), "");
    }
}

TEST(Config, ConfigurationRecordShowsTheOptionsAsGiven) {
    TempDir tmp;
    fixtures::make_installation(tmp / "VaM");
    LogRoot log_root;
    TestEnv test(root_partition("NTFS"), log_root.path(), "/nowhere");
    InFolder in_tmp(tmp.path());
    CliArgs args = args_for(fixtures::native("./VaM/"));
    args.vam_thin_path = "";
    args.logging_level = LOGGING_LEVEL_DEBUG;
    get_config(args, test.env);
    const auto messages = log_root.messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_NE(messages[2].find("{\"VaM Path\":" + json(fixtures::native("./VaM/")).dump() + ",\"VaM Thin Path\":\"\","),
              std::string::npos)
        << messages[2];
    EXPECT_NE(messages[2].find("\"Command\":null"), std::string::npos) << messages[2];
    EXPECT_EQ(messages[3], "Drive containing " + tmp / "VaM" + " is NTFS: True ");
}

TEST(Config, HeaderIsWrittenOnlyWhenInfoPasses) {
    // The levels above INFO, and logging switched off. The header consists of INFO records, so
    // none of it passes.
    for (const int level : {LOGGING_LEVEL_WARNING, LOGGING_LEVEL_ERROR, LOGGING_LEVEL_CRITICAL, LOGGING_LEVEL_OFF}) {
        TempDir tmp;
        const std::string vam = fixtures::make_installation(tmp / "VaM");
        LogRoot log_root;
        // exFAT would add the notice about slower updates to the drive record; that notice is INFO
        // as well and must stay out too.
        TestEnv test(root_partition("exFAT"), log_root.path(), "/nowhere");
        CliArgs args = args_for(vam);
        args.logging_level = level;
        get_config(args, test.env);
        // Not even an empty log file may be left behind when no record passes.
        EXPECT_FALSE(log_root.log_exists()) << level;
        EXPECT_EQ(test.err.str(), "") << level;
    }
}
