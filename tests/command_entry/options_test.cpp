// Options: defaults, values and flags, invalid options and help.
#include <gtest/gtest.h>

#include <optional>

#include "command_entry/parsed_options.hpp"
#include "fixtures/fixtures.hpp"
#include "platform/fs.hpp"
#include "run_frame/result.hpp"

using namespace command_entry;
using namespace run_frame;
using fixtures::TempDir;
using parsed_options::parse;
using parsed_options::Parsed;

TEST(Options, NoArgumentsGiveTheInitialRecord) {
    const Parsed parsed = parse({});
    ASSERT_TRUE(parsed.args);
    const CliArgs& a = *parsed.args;
    EXPECT_FALSE(a.vam_path);
    EXPECT_FALSE(a.vam_thin_path);
    EXPECT_FALSE(a.cli_mode);
    EXPECT_FALSE(a.exclude_vars_missing_deps);
    EXPECT_FALSE(a.copy_files);
    EXPECT_TRUE(a.include_favorites);
    EXPECT_TRUE(a.include_user_default_plugins);
    EXPECT_EQ(a.n_random_favs, 0);
    EXPECT_EQ(a.preset_name, "");
    EXPECT_EQ(a.logging_level, 51);
    EXPECT_FALSE(a.shortcut_output_path);
    EXPECT_FALSE(a.shortcut_desktop || a.shortcut_openvr || a.shortcut_exe);
    EXPECT_FALSE(a.skip_saves);
    EXPECT_EQ(a.desired_files_cli.to_dict(), DesiredFilesCli{}.to_dict());
}

TEST(Options, ValuesAndFlagsReachTheirFields) {
    const Parsed parsed = parse({"--vam-path", "rel/VaM", "--vam-thin-path", "", "--exclude-vars-missing-deps",
                                 "--copy-files", "--cli-mode", "create-shortcut", "--include-favorites",
                                 "--shortcut-output-path", "out", "--shortcut-desktop", "--shortcut-openvr",
                                 "--shortcut-exe", "--preset-name", "My preset", "--n-random-favs", "7"});
    ASSERT_TRUE(parsed.args);
    const CliArgs& a = *parsed.args;
    EXPECT_EQ(a.vam_path, "rel/VaM");  // kept exactly as given
    EXPECT_EQ(a.vam_thin_path, "");
    EXPECT_TRUE(a.exclude_vars_missing_deps && a.copy_files);
    EXPECT_EQ(a.cli_mode, "create-shortcut");
    EXPECT_TRUE(a.include_favorites);
    EXPECT_FALSE(a.include_user_default_plugins);  // a command is given, the flag is not
    EXPECT_EQ(a.shortcut_output_path, "out");
    EXPECT_TRUE(a.shortcut_desktop && a.shortcut_openvr && a.shortcut_exe);
    EXPECT_EQ(a.preset_name, "My preset");
    EXPECT_EQ(a.n_random_favs, 0);  // the option is checked, never used
}

TEST(Options, CommandTurnsTheIncludeDefaultsOff) {
    const Parsed parsed = parse({"--cli-mode", "create-thin"});
    ASSERT_TRUE(parsed.args);
    EXPECT_FALSE(parsed.args->include_favorites);
    EXPECT_FALSE(parsed.args->include_user_default_plugins);
    // Without a command the flags do not count: both stay true.
    const Parsed without = parse({"--include-user-default-plugins"});
    ASSERT_TRUE(without.args);
    EXPECT_TRUE(without.args->include_favorites && without.args->include_user_default_plugins);
}

TEST(Options, LoggingLevels) {
    const std::vector<std::pair<std::string, int>> levels{
        {"DEBUG", 10}, {"INFO", 20}, {"WARNING", 30}, {"ERROR", 40}, {"CRITICAL", 50}};
    for (const auto& [name, number] : levels) {
        const Parsed parsed = parse({"--logging-level", name});
        ASSERT_TRUE(parsed.args) << name;
        EXPECT_EQ(parsed.args->logging_level, number) << name;
    }
}

TEST(Options, ShortcutOutputPath) {
    // The Desktop as the system names it, which need not lie in the home
    // folder (OneDrive's folder backup moves it).
    const std::string moved = fixtures::native("/home/someone/OneDrive/Desktop");
    const Parsed desktop = parse({"--shortcut-output-path", "__desktop__"}, moved);
    ASSERT_TRUE(desktop.args);
    EXPECT_EQ(desktop.args->shortcut_output_path, moved);
    const Parsed empty = parse({"--shortcut-output-path", ""});
    ASSERT_TRUE(empty.args);
    EXPECT_EQ(empty.args->shortcut_output_path, "");
    const Parsed other = parse({"--shortcut-output-path", "__Desktop__"});
    ASSERT_TRUE(other.args);
    EXPECT_EQ(other.args->shortcut_output_path, "__Desktop__");
}

TEST(Options, EqualsFormAndRepeatedOptions) {
    const Parsed parsed = parse({"--preset-name=a=b", "--vam-path=", "--preset-name", "last", "--logging-level=INFO"});
    ASSERT_TRUE(parsed.args);
    EXPECT_EQ(parsed.args->preset_name, "last");
    EXPECT_EQ(parsed.args->vam_path, "");
    EXPECT_EQ(parsed.args->logging_level, 20);
    // Values that begin with a dash but read as numbers or hold blanks are values.
    const Parsed negative = parse({"--n-random-favs", "-3", "--preset-name", "-my preset"});
    ASSERT_TRUE(negative.args);
    EXPECT_EQ(negative.args->preset_name, "-my preset");
}

TEST(Options, InvalidOptionsEndWithUsageAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::string reason;  // part of the message on standard error
    };
    const std::vector<Case> cases{
        {{"positional"}, "positional"},
        {{"--cli-mode", "unhide-files", "extra"}, "extra"},
        {{"--no-such-option"}, "--no-such-option"},
        {{"--cli-mode", "GET-VAR-LIST"}, "GET-VAR-LIST"},
        {{"--cli-mode", ""}, "--cli-mode"},
        {{"--logging-level", "info"}, "info"},
        {{"--n-random-favs", "x"}, "x"},
        {{"--n-random-favs", "2.5"}, "2.5"},
        {{"--n-random-favs", ""}, "--n-random-favs"},
        {{"--preset-name"}, "--preset-name"},
        {{"--preset-name", "--copy-files"}, "--preset-name"},
        {{"--vam-path", "-x"}, "--vam-path"},
        {{"--copy-files=yes"}, "--copy-files"},
        // The help option is a flag as well: a value makes it invalid, not help.
        {{"--help=5"}, "argument -h/--help: ignored explicit argument '5'"},
        {{"--help="}, "argument -h/--help: ignored explicit argument ''"},
        {{"-h5"}, "argument -h/--help: ignored explicit argument '5'"},
        {{"-h=5"}, "argument -h/--help: ignored explicit argument '5'"},
        {{"--copy-files", "--help=x", "--help"}, "ignored explicit argument 'x'"},
        {{"--", "x"}, "x"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.args);
        ASSERT_TRUE(parsed.ended) << c.args.front();
        EXPECT_EQ(parsed.ended->status, 2) << c.args.front();
        EXPECT_EQ(parsed.ended->out_text, "") << c.args.front();
        EXPECT_EQ(parsed.ended->err_text.rfind("usage: vam_palimor [-h] [--vam-path VAM_PATH]", 0), 0u)
            << parsed.ended->err_text;
        EXPECT_NE(parsed.ended->err_text.find("vam_palimor: error: "), std::string::npos) << parsed.ended->err_text;
        EXPECT_NE(parsed.ended->err_text.find(c.reason), std::string::npos) << parsed.ended->err_text;
    }
}

// The whole reason, and which one a list with several faults gives: a wrong
// form first (from the left), then a wrong value (in the option table's
// order), then help, then arguments that are no option.
TEST(Options, WhichFaultIsReported) {
    const std::string commands = "{get-var-list,create-thin,delete-thin,create-shortcut,unhide-files}";
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> reason;  // none: the help text
    };
    const std::vector<Case> cases{
        {{"stray", "--logging-level", "info", "--vam-path"}, "argument --vam-path: expected one argument"},
        {{"--logging-level", "info", "--cli-mode", "X", "--help"}, "--cli-mode: X not in " + commands},
        {{"--cli-mode", "create-thin", "--cli-mode", "X"}, "--cli-mode: X not in " + commands},
        {{"--n-random-favs", "x", "--n-random-favs", "1"}, "--n-random-favs: invalid int value: 'x'"},
        {{"--cli-mode", ""}, "--cli-mode:  not in " + commands},
        {{"stray", "--no-such-option", "--help"}, std::nullopt},
        {{"stray"}, "The following argument was not expected: stray"},
        // Listed from the last to the first; "--" is listed but by itself no fault.
        {{"a", "--copy-files", "b"}, "The following arguments were not expected: b a"},
        {{"--", "x"}, "The following arguments were not expected: x --"},
        {{"--", "--"}, "The following arguments were not expected: -- --"},
        // After "--" an option is no option, but its form is still checked.
        {{"--", "--preset-name=p", "--help"}, "The following arguments were not expected: --help p --preset-name --"},
        {{"--", "--preset-name"}, "argument --preset-name: expected one argument"},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse(c.args);
        ASSERT_TRUE(parsed.ended) << c.args.front();
        if (!c.reason) {
            EXPECT_EQ(parsed.ended->status, 0);
            EXPECT_EQ(parsed.ended->out_text.rfind("Usage: vam_palimor [OPTIONS]\n", 0), 0u) << parsed.ended->out_text;
            continue;
        }
        EXPECT_EQ(parsed.ended->status, 2) << *c.reason;
        const std::string& err = parsed.ended->err_text;
        const std::string last_line = "vam_palimor: error: " + *c.reason + "\n";
        ASSERT_GE(err.size(), last_line.size());
        EXPECT_EQ(err.substr(err.size() - last_line.size()), last_line);
    }
    const Parsed marker_alone = parse({"--"});
    ASSERT_TRUE(marker_alone.args);
    EXPECT_FALSE(marker_alone.args->cli_mode);
}

TEST(Options, HelpGoesToStandardOutputWithStatusZero) {
    for (const std::string help : {"-h", "--help"}) {
        const Parsed parsed = parse({"--copy-files", help, "--no-such-option"});
        ASSERT_TRUE(parsed.ended) << help;
        EXPECT_EQ(parsed.ended->status, 0);
        EXPECT_EQ(parsed.ended->err_text, "");
        const std::string& text = parsed.ended->out_text;
        std::size_t last = 0;
        for (const std::string option :
             {"--vam-path", "--vam-thin-path", "--exclude-vars-missing-deps", "--copy-files", "--cli-mode",
              "--include-favorites", "--n-random-favs", "--include-user-default-plugins", "--shortcut-output-path",
              "--shortcut-desktop", "--shortcut-openvr", "--shortcut-exe", "--preset-name", "--logging-level",
              "--payload-path"}) {
            const std::size_t at = text.find("  " + option, last);
            EXPECT_NE(at, std::string::npos) << option << " in order in:\n" << text;
            if (at != std::string::npos) last = at;
        }
        EXPECT_NE(text.find("Level of logging to file (no logging by default)."), std::string::npos);
        EXPECT_NE(text.find("Temp path where payload can be found"), std::string::npos);
    }
}

TEST(Options, InvalidOptionsLeaveThePayloadUnread) {
    TempDir tmp;
    const std::string payload = tmp / "payload.json";
    fixtures::write_file(payload, "{}");
    const Parsed parsed = parse({"--payload-path", payload, "--bogus"});
    ASSERT_TRUE(parsed.ended);
    EXPECT_EQ(parsed.ended->status, 2);
    EXPECT_TRUE(platform::entry_exists(payload));
}
