// The prologue that every run passes: installation check, the two records
// about AddonPackages, the catalogue, and a run without a command.
#include <gtest/gtest.h>

#include <sstream>

#include "command_entry/config.hpp"
#include "run_frame/constants.hpp"
#include "command_entry/prologue.hpp"
#include "run_frame/result.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/log_records.hpp"
#include "platform/fs.hpp"

using namespace fixtures;
using run_frame::Config;
using run_frame::RunEnded;
using run_frame::TruncatingLogger;

namespace {

std::string config_error_message(const std::string& vam) {
    return "ERROR: Running in " + vam +
           " and can not find VaM.exe here. Is this the right VaM installation folder? If not, run again and pick "
           "the correct folder that contains VaM.exe";
}

struct CheckOutcome {
    std::optional<RunEnded> ended;
    std::vector<std::string> messages;
};

CheckOutcome check(const Config& config) {
    LogRoot root;
    std::ostringstream err;
    TruncatingLogger logger(root.log_file(), run_frame::LOGGING_LEVEL_INFO, err);
    CheckOutcome outcome;
    try {
        command_entry::check_installation(config, logger);
    } catch (const RunEnded& ended) {
        outcome.ended = ended;
    }
    outcome.messages = root.messages();
    return outcome;
}

}  // namespace

TEST(InstallationCheck, ExecutableNameInAnyLetterCase) {
    // On Windows "VaM.exe" opens "VAM.EXE"; here the check is given the
    // file's own path, as that file system would resolve it.
    TempDir tmp;
    Config config;
    config.vam_path = tmp / "VaM";
    config.vam_exe_path = tmp / "VaM/VAM.EXE";
    write_file(config.vam_exe_path, "MZ");
    const CheckOutcome outcome = check(config);
    EXPECT_FALSE(outcome.ended);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{"Config check done"});
}

TEST(InstallationCheck, FailsWithoutAListedExecutable) {
    TempDir tmp;
    Config config;
    config.vam_path = tmp / "VaM";
    write_file(tmp / "VaM/VaM_launcher.exe", "MZ");
    config.vam_exe_path = tmp / "Elsewhere/VaM.exe";  // a regular file, but not in the listing
    write_file(config.vam_exe_path, "MZ");
    const CheckOutcome outcome = check(config);
    ASSERT_TRUE(outcome.ended);
    const json line = json::parse(outcome.ended->out_text);
    EXPECT_EQ(line, json({{"success", false}, {"data", config_error_message(config.vam_path)}, {"error", "config_error"}}));
    // A refusal outside any handler: the record carries no traceback.
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_EQ(outcome.messages[0].find("[Traceback]"), std::string::npos);
}

TEST(InstallationCheck, FolderThatCannotBeListed) {
    TempDir tmp;
    Config config;
    config.vam_path = tmp / "not_a_folder";
    write_file(config.vam_path, "");
    config.vam_exe_path = platform::join(config.vam_path, "VaM.exe");
    const CheckOutcome outcome = check(config);
    ASSERT_TRUE(outcome.ended);
    const json line = json::parse(outcome.ended->out_text);
    EXPECT_EQ(line["success"], false);
    EXPECT_EQ(line["data"], "");
    const std::string error = line["error"];
    EXPECT_EQ(error.rfind("Config check error: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("Config check error: ").size());
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_NE(outcome.messages[0].find(" [Traceback] "), std::string::npos);
}

TEST(Prologue, ExecutableThatIsAFolderFailsWithConfigError) {
    TempDir tmp;
    const std::string vam = tmp / "VaM";
    make_dirs(platform::join(vam, "VaM.exe"));
    make_dirs(platform::join(vam, "AddonPackages"));
    for (const std::vector<std::string>& command : {std::vector<std::string>{},
                                                    std::vector<std::string>{"--cli-mode", "unhide-files"}}) {
        std::vector<std::string> args{"--vam-path", vam};
        args.insert(args.end(), command.begin(), command.end());
        const RunOutput output = run_cli(args);
        EXPECT_EQ(output.status, 0);
        EXPECT_EQ(output.result(),
                  json({{"success", false}, {"data", config_error_message(vam)}, {"error", "config_error"}}));
        EXPECT_EQ(output.err, "");
    }
}

TEST(Prologue, WithoutCommandTheRunEndsQuietlyAfterTheCatalogue) {
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    write_package(tmp / "VaM/AddonPackages/Author.Pack.1.var");
    make_dirs(tmp / "VaM/AddonPackages/Sub");
    LogRoot root;
    RunOptions options;
    options.system_drive_root = root.path();
    const RunOutput output = run_cli({"--vam-path", vam, "--logging-level", "DEBUG"}, options);
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");

    const auto messages = root.messages();
    ASSERT_GE(messages.size(), 7u);
    EXPECT_EQ(messages[1], "VaM Palimor version: 10.0.0");
    EXPECT_EQ(messages[4], "Config check done");
    const std::string addon = tmp / "VaM/AddonPackages";
    EXPECT_EQ(messages[5], "Searching .var files in " + addon);
    const std::string contents_head = "Contents of " + addon + " : ";
    ASSERT_EQ(messages[6].rfind(contents_head, 0), 0u) << messages[6];
    EXPECT_NE(messages[6].find("Author.Pack.1.var"), std::string::npos) << messages[6];
    EXPECT_NE(messages[6].find("Sub"), std::string::npos) << messages[6];
}

TEST(Prologue, LongAddonPackagesListingIsCutInTheLog) {
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    for (int i = 0; i < 300; ++i) {
        write_file(tmp / ("VaM/AddonPackages/not_a_package_with_a_long_name_" + std::to_string(i) + ".txt"));
    }
    LogRoot root;
    RunOptions options;
    options.system_drive_root = root.path();
    const RunOutput output = run_cli({"--vam-path", vam, "--logging-level", "INFO"}, options);
    EXPECT_EQ(output.status, 0);
    const auto messages = root.messages();
    ASSERT_GE(messages.size(), 7u);
    ASSERT_EQ(messages[6].rfind("Contents of ", 0), 0u);
    EXPECT_EQ(messages[6].size(), 5000u + std::string("... [Truncated]").size());
    EXPECT_EQ(messages[6].substr(5000), "... [Truncated]");
}

TEST(Prologue, MissingAddonPackagesEndsWithStatusOneAndNoResultLine) {
    const std::vector<std::vector<std::string>> commands{
        {},
        {"--cli-mode", "get-var-list"},
        {"--cli-mode", "create-thin"},
        {"--cli-mode", "delete-thin"},
        {"--cli-mode", "create-shortcut"},
        {"--cli-mode", "unhide-files"},
        {"--cli-mode", "unhide-files", "--logging-level", "INFO"},
    };
    for (const auto& command : commands) {
        TempDir tmp;
        const std::string vam = tmp / "VaM";
        write_file(platform::join(vam, "VaM.exe"), "MZ");
        LogRoot root;
        RunOptions options;
        options.system_drive_root = root.path();
        std::vector<std::string> args{"--vam-path", vam};
        args.insert(args.end(), command.begin(), command.end());
        const RunOutput output = run_cli(args, options);
        const std::string label = command.empty() ? "no command" : command[1];
        EXPECT_EQ(output.status, 1) << label;
        EXPECT_EQ(output.out, "") << label;
        EXPECT_NE(output.err.find(platform::join(vam, "AddonPackages")), std::string::npos) << label << output.err;
        // The error's text ends the report.
        EXPECT_EQ(output.err.back(), '\n');
    }
}
