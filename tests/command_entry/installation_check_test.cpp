// The installation check: the executable's name in the listing in any letter
// case, a folder that cannot be listed, and an executable that is a folder.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command_entry/installation_check.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/log_records.hpp"
#include "platform/fs.hpp"
#include "run_frame/constants.hpp"
#include "run_frame/result.hpp"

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
    EXPECT_EQ(line,
              json({{"success", false}, {"data", config_error_message(config.vam_path)}, {"error", "config_error"}}));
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
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{}, std::vector<std::string>{"--cli-mode", "unhide-files"}}) {
        std::vector<std::string> args{"--vam-path", vam};
        args.insert(args.end(), command.begin(), command.end());
        const RunOutput output = run_cli(args);
        EXPECT_EQ(output.status, 0);
        EXPECT_EQ(output.result(),
                  json({{"success", false}, {"data", config_error_message(vam)}, {"error", "config_error"}}));
        EXPECT_EQ(output.err, "");
    }
}
