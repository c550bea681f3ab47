// "unhide-files": success whether or not the restore file is there; the
// restore step runs only when an entry exists at its path.
#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/log_records.hpp"
#include "platform/fs.hpp"

using namespace fixtures;

TEST(UnhideFiles, ReportsSuccessWithOrWithoutTheRestoreFile) {
    enum class Restore { none, file, folder };
    struct Case {
        std::string name;
        Restore restore;
        bool step_runs;
    };
    const std::vector<Case> cases{
        {"no restore file", Restore::none, false},
        {"restore file", Restore::file, true},
        {"folder at the restore file's path", Restore::folder, true},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        const std::string vam = make_installation(tmp / "VaM");
        const std::string restore = tmp / "VaM/VaM_Palimor_RESTORE_HIDDEN_FILES.bat";
        if (c.restore == Restore::file) write_file(restore, "@echo off\r\n");
        if (c.restore == Restore::folder) make_dirs(restore);
        LogRoot root;
        RunOptions options;
        options.system_drive_root = root.path();
        const RunOutput output =
            run_cli({"--vam-path", vam, "--cli-mode", "unhide-files", "--logging-level", "INFO"}, options);
        EXPECT_EQ(output.status, 0) << c.name;
        EXPECT_EQ(output.out, "{\"success\":true,\"data\":\"\",\"error\":false}\n") << c.name;
        EXPECT_EQ(output.err, "") << c.name;

        const auto messages = root.messages();
        const auto command = std::find(messages.begin(), messages.end(), "Command: Unhide files");
        ASSERT_NE(command, messages.end()) << c.name;
        // Between the command's record and the success record: the restore
        // step's own records, if it ran.
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), R"({"success":true,"data":"","error":false})") << c.name;
        const bool step_records = messages.end() - command > 2;
        EXPECT_EQ(step_records, c.step_runs) << c.name;
        // The restore file is never touched.
        EXPECT_EQ(platform::entry_exists(restore), c.restore != Restore::none) << c.name;
        if (c.restore == Restore::file) {
            EXPECT_EQ(read_file(restore), "@echo off\r\n");
        }
    }
}

TEST(UnhideFiles, LoggingOffWritesNoLog) {
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    LogRoot root;
    RunOptions options;
    options.system_drive_root = root.path();
    const RunOutput output = run_cli({"--vam-path", vam, "--cli-mode", "unhide-files"}, options);
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.result(), json({{"success", true}, {"data", ""}, {"error", false}}));
    EXPECT_FALSE(root.log_exists());
}

TEST(UnhideFiles, MissingLogFolderChangesNothingButStandardError) {
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    LogRoot root(/*with_log_folder=*/false);
    RunOptions options;
    options.system_drive_root = root.path();
    const RunOutput output =
        run_cli({"--vam-path", vam, "--cli-mode", "unhide-files", "--logging-level", "INFO"}, options);
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.out, "{\"success\":true,\"data\":\"\",\"error\":false}\n");
    EXPECT_NE(output.err.find("--- Logging error ---"), std::string::npos);
    EXPECT_FALSE(platform::entry_exists(platform::join(root.path(), "VaM_Palimor_logs")));
}
