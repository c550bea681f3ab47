// The prologue that every run passes: the two records about AddonPackages,
// the catalogue, and a run without a command.
#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/log_records.hpp"
#include "platform/fs.hpp"

using namespace fixtures;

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
