// Options and payload: defaults, invalid options, help, the payload file's
// fate and the n_random_favs conversion.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <sstream>

#include "command_entry/options.hpp"
#include "run_frame/result.hpp"
#include "fixtures/fixtures.hpp"
#include "platform/fs.hpp"

using namespace command_entry;
using namespace run_frame;
using fixtures::TempDir;

namespace {

struct Parsed {
    std::optional<CliArgs> args;
    std::optional<RunEnded> ended;       // help or invalid options
    std::optional<std::string> failure;  // an ordinary error (exit status 1)
};

Parsed parse(const std::vector<std::string>& args, const std::string& desktop = "/home/someone/Desktop") {
    std::ostringstream out, err;
    RunEnvironment env;
    env.args = args;
    env.out = &out;
    env.err = &err;
    env.desktop_folder = fixtures::native(desktop);
    Parsed parsed;
    try {
        parsed.args = parse_cli_arguments(env);
    } catch (const RunEnded& ended) {
        parsed.ended = ended;
    } catch (const std::exception& e) {
        parsed.failure = e.what();
    }
    return parsed;
}

}  // namespace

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
    const Parsed parsed =
        parse({"--vam-path", "rel/VaM", "--vam-thin-path", "", "--exclude-vars-missing-deps", "--copy-files",
               "--cli-mode", "create-shortcut", "--include-favorites", "--shortcut-output-path", "out",
               "--shortcut-desktop", "--shortcut-openvr", "--shortcut-exe", "--preset-name", "My preset",
               "--n-random-favs", "7"});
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

// --- payload file ---------------------------------------------------------

TEST(Payload, EmptyPathReadsNothing) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--payload-path", ""},
                                                 std::vector<std::string>{"--payload-path="}}) {
        const Parsed parsed = parse(args);
        ASSERT_TRUE(parsed.args);
        EXPECT_EQ(parsed.args->desired_files_cli.to_dict(), DesiredFilesCli{}.to_dict());
    }
}

TEST(Payload, ContentOutcomes) {
    struct Case {
        std::string name;
        std::string content;  // "<none>": no file at all
        bool ok;
        bool file_kept;
        long long n_random_favs = 0;
    };
    const std::vector<Case> cases{
        {"empty object", "{}", true, false},
        {"all keys", R"({"favorites_var":["a.1.var"],"default_plugins_var":[],"selected_var_files_var":["b.2.var"],
           "saves_files":[],"appearance_presets":[],"to_hide":[],"to_unhide":[],"n_random_favs":4})",
         true, false, 4},
        {"null list", R"({"favorites_var":null})", true, false},
        {"integer", R"({"n_random_favs":3})", true, false, 3},
        {"fraction", R"({"n_random_favs":2.9})", true, false, 2},
        {"negative fraction", R"({"n_random_favs":-2.9})", true, false, -2},
        {"text", R"({"n_random_favs":" +3 "})", true, false, 3},
        {"true", R"({"n_random_favs":true})", true, false, 1},
        {"utf-8 with non-ASCII", "{\"favorites_var\":[\"J\xc3\xa9r\xc3\xb4me.Look.1.var\"]}", true, false},
        {"missing file", "<none>", false, false},
        {"not JSON", "{\"favorites_var\": [", false, true},
        {"empty file", "", false, true},
        {"not UTF-8", "{\"favorites_var\":[\"\xff\xfe\"]}", false, true},
        {"object, NUL byte, more bytes", std::string("{}\0\xba", 4), false, true},
        {"NUL byte after the object", std::string("{\"to_hide\":[]}\0", 15), false, true},
        {"a list", R"(["a.1.var"])", false, true},
        {"unknown key", R"({"favorites_var":[],"favourites":[]})", false, true},
        {"null count", R"({"n_random_favs":null})", false, false},
        {"list count", R"({"n_random_favs":[1]})", false, false},
        {"object count", R"({"n_random_favs":{}})", false, false},
        {"word count", R"({"n_random_favs":"three"})", false, false},
        {"fraction text", R"({"n_random_favs":"2.5"})", false, false},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        const std::string vam = fixtures::make_installation(tmp / "VaM");
        const std::string payload = tmp / "payload.json";
        auto write_payload = [&] {
            if (c.content != "<none>") fixtures::write_file(payload, c.content);
        };
        // The whole run: a payload failure is an error outside every guard.
        write_payload();
        const fixtures::RunOutput output = fixtures::run_cli({"--vam-path", vam, "--payload-path", payload});
        EXPECT_EQ(output.status, c.ok ? 0 : 1) << c.name << ": " << output.err;
        EXPECT_EQ(output.out, "") << c.name;
        EXPECT_EQ(output.err.empty(), c.ok) << c.name;
        EXPECT_EQ(platform::entry_exists(payload), c.file_kept) << c.name;

        write_payload();
        const Parsed parsed = parse({"--payload-path", payload, "--n-random-favs", "7"});
        EXPECT_FALSE(parsed.ended) << c.name;
        EXPECT_EQ(parsed.args.has_value(), c.ok) << c.name << ": " << parsed.failure.value_or("");
        if (parsed.args) {
            EXPECT_EQ(parsed.args->n_random_favs, c.n_random_favs) << c.name;
        }
    }
}

TEST(Payload, FieldsAreStoredAsSent) {
    TempDir tmp;
    const std::string payload = tmp / "payload.json";
    fixtures::write_file(payload, R"({"to_unhide":["x"],"favorites_var":null,"selected_var_files_var":["A.b.1.var"],
        "n_random_favs":"3"})");
    const Parsed parsed = parse({"--payload-path", payload});
    ASSERT_TRUE(parsed.args) << parsed.failure.value_or("");
    const DesiredFilesCli& d = parsed.args->desired_files_cli;
    EXPECT_EQ(d.favorites_var, json::array());
    EXPECT_EQ(d.selected_var_files_var, json::array({"A.b.1.var"}));
    EXPECT_EQ(d.to_unhide, json::array({"x"}));
    EXPECT_EQ(d.n_random_favs, "3");  // converted only in CliArgs
    EXPECT_EQ(parsed.args->n_random_favs, 3);
    std::vector<std::string> keys;
    const json dict = d.to_dict();
    for (const auto& [key, value] : dict.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"favorites_var", "default_plugins_var", "selected_var_files_var",
                                              "saves_files", "appearance_presets", "to_hide", "to_unhide",
                                              "n_random_favs"}));
}

TEST(Payload, IntegerConversion) {
    struct Case {
        json value;
        std::optional<long long> expected;  // nullopt: an error
    };
    const std::vector<Case> cases{
        {0, 0},
        {-5, -5},
        {2.9, 2},
        {-2.9, -2},
        {0.5, 0},
        {true, 1},
        {false, 0},
        {"12", 12},
        {"-12", -12},
        {"+12", 12},
        {"  7\t", 7},
        {"007", 7},
        {"99999999999999999999999", LLONG_MAX},  // beyond 64 bits: saturates
        {"-99999999999999999999999", LLONG_MIN},
        {json(18446744073709551615ULL), LLONG_MAX},
        {1e30, LLONG_MAX},
        {nullptr, std::nullopt},
        {json::array(), std::nullopt},
        {json::object(), std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"1 2", std::nullopt},
        {"3.0", std::nullopt},
        {"0x10", std::nullopt},
        {"three", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.expected) {
            EXPECT_EQ(to_integer(c.value), *c.expected) << c.value.dump();
        } else {
            EXPECT_THROW(to_integer(c.value), std::runtime_error) << c.value.dump();
        }
    }
}
