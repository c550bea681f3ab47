// The payload file: its fate, what its content gives and the n_random_favs
// conversion, read through the option parser as a run reads it.
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "command_entry/parsed_options.hpp"
#include "command_entry/payload.hpp"
#include "fixtures/fixtures.hpp"
#include "platform/fs.hpp"
#include "run_frame/result.hpp"

using namespace command_entry;
using namespace run_frame;
using fixtures::TempDir;
using parsed_options::parse;
using parsed_options::Parsed;

TEST(Payload, EmptyPathReadsNothing) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--payload-path", ""}, std::vector<std::string>{"--payload-path="}}) {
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
    EXPECT_EQ(keys,
              (std::vector<std::string>{"favorites_var", "default_plugins_var", "selected_var_files_var", "saves_files",
                                        "appearance_presets", "to_hide", "to_unhide", "n_random_favs"}));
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
