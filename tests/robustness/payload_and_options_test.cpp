// Bad payload files and option values, each run as a whole command: the
// answer it gets, the exit status, the payload file's fate, and a main
// installation left as it was.
//
// Covered elsewhere and not repeated here:
// - invalid options (unknown, missing value, value outside the choices,
//   --n-random-favs not an integer, positional arguments): exit status 2 with
//   the usage message; Options.InvalidOptionsEndWithUsageAndStatusTwo,
//   Executable.InvalidOptionsGiveUsageAndStatusTwo, and the payload stays
//   unread: Options.InvalidOptionsLeaveThePayloadUnread.
// - payload missing, not JSON, empty, invalid UTF-8, a list, an unknown key:
//   exit status 1, no result line, file kept; n_random_favs null, a list, an
//   object, a word, "2.5": exit status 1, file already deleted;
//   Payload.ContentOutcomes, Executable.PayloadFailuresGiveStatusOne.
// - a request that is no text: "Get var version error: ";
//   CreateThin.RequestThatIsNotATextFailsTheResolutionReadably. A request list
//   that is a number: "Create or update Thin VaM error: ";
//   CreateThin.PayloadListThatIsNoListFailsTheCommand.
// - a request that is no var name: "Get var version error: ERROR: Invalid var
//   string"; CreateThinResolved.RequestThatIsNoVarNameFailsBeforeAnythingIsBuilt.
// - a Thin VaM path that is a file or an unrecognised folder: "safe_rm_error";
//   ThinBuild.UnrecognisedEntryAtTheThinPathIsRefusedUntouched.
// - a log folder that is missing: the result line all the same;
//   RunLog.MissingLogFolderCostsOneReportPerRecord.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bad_input.hpp"

using namespace bad_input;
using fixtures::json;

namespace {

std::string nested(const std::string& key, int depth) {
    return "{\"" + key + "\":" + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + "}";
}

std::string many_requests(int count) {
    json requests = json::array();
    for (int i = 0; i < count; ++i) requests.push_back("Missing.Pkg" + std::to_string(i) + ".1.var");
    return json{{"selected_var_files_var", requests}}.dump();
}

enum class PayloadFate { kDeleted, kKept, kNone };

struct Case {
    std::string name;
    std::string command;
    // The payload file's bytes; "<folder>" puts a folder at its path, "<none>"
    // gives no --payload-path.
    std::string payload;
    std::vector<std::string> extra_args;
    Expect expect;
    PayloadFate fate;
};

}  // namespace

TEST(BadInput, PayloadFilesAndOptionValues) {
    const std::vector<Case> cases{
        // --- the payload file ---
        {"payload path is a folder",
         "get-var-list",
         "<folder>",
         {},
         no_result_line(1, "payload.json"),
         PayloadFate::kKept},
        {"payload in UTF-16 with its byte-order mark",
         "get-var-list",
         std::string("\xff\xfe{\0}\0", 6),
         {},
         no_result_line(1, "is not JSON text"),
         PayloadFate::kKept},
        {"payload with a UTF-8 byte-order mark",
         "get-var-list",
         "\xef\xbb\xbf{}",
         {},
         success(),
         PayloadFate::kDeleted},
        {"payload with a NUL byte",
         "get-var-list",
         std::string("{\"to_hide\":[\"a\0b\"]}", 18),
         {},
         no_result_line(1, "is not JSON text"),
         PayloadFate::kKept},
        {"payload cut short",
         "create-thin",
         "{\"selected_var_files_var\":[\"A.B.1.var\"",
         {},
         no_result_line(1, "is not JSON text"),
         PayloadFate::kKept},
        {"payload nested 100000 levels deep in a list field",
         "create-thin",
         nested("to_hide", 100000),
         {},
         no_result_line(1, "nests deeper than 512 levels"),
         PayloadFate::kKept},
        {"n_random_favs nested 100000 levels deep",
         "get-var-list",
         nested("n_random_favs", 100000),
         {},
         no_result_line(1, "nests deeper than 512 levels"),
         PayloadFate::kKept},
        {"payload nested 511 levels deep in a list field",
         "create-thin",
         nested("to_hide", 511),
         {},
         success(),
         PayloadFate::kDeleted},
        {"n_random_favs beyond every float",
         "get-var-list",
         "{\"n_random_favs\":1e400}",
         {},
         no_result_line(1, "is not JSON text"),
         PayloadFate::kKept},
        {"huge payload: 100000 requests that match nothing",
         "create-thin",
         many_requests(100000),
         {},
         success(),
         PayloadFate::kDeleted},
        {"huge payload: 8 MiB of blanks around an object",
         "get-var-list",
         std::string(4 << 20, ' ') + "{}" + std::string(4 << 20, '\n'),
         {},
         success(),
         PayloadFate::kDeleted},
        {"a key given twice: the last one counts",
         "create-thin",
         R"({"selected_var_files_var":[5],"selected_var_files_var":["A.B.1.var"]})",
         {},
         success(),
         PayloadFate::kDeleted},
        {"favorites_var is a text",
         "create-thin",
         R"({"favorites_var":"A.B.1.var"})",
         {},
         failure("Create or update Thin VaM error: the payload's favorites_var is not a list"),
         PayloadFate::kDeleted},
        {"saves_files is an object",
         "create-thin",
         R"({"saves_files":{"a":1}})",
         {},
         failure("Create or update Thin VaM error: the payload's saves_files is not a list"),
         PayloadFate::kDeleted},
        {"to_hide is a number: never read", "create-thin", R"({"to_hide":7})", {}, success(), PayloadFate::kDeleted},
        {"favorites_var is a number: get-var-list does not read it",
         "get-var-list",
         R"({"favorites_var":7})",
         {},
         success(),
         PayloadFate::kDeleted},
        {"n_random_favs a huge negative number",
         "get-var-list",
         "{\"n_random_favs\":-1e300}",
         {"--include-favorites"},
         success(),
         PayloadFate::kDeleted},

        // --- option values ---
        {"--vam-thin-path below a file",
         "create-thin",
         "<none>",
         {"--vam-thin-path", "<file>/VaM_thin"},
         failure("Error removing previous state: "),
         PayloadFate::kNone},
        {"--shortcut-output-path is a file",
         "create-shortcut",
         "<none>",
         {"--shortcut-output-path", "<file>", "--shortcut-desktop"},
         failure("Create shortcut error: "),
         PayloadFate::kNone},
        {"--preset-name of 1 MiB",
         "create-thin",
         "<none>",
         {"--preset-name", std::string(1 << 20, 'p')},
         success(),
         PayloadFate::kNone},
        {"--preset-name that is not UTF-8",
         "create-thin",
         "<none>",
         {"--preset-name", "p\xff\xfe"},
         success(),
         PayloadFate::kNone},
    };

    for (const Case& c : cases) {
        Installation s;
        fixtures::write_file(s.tmp / "a_file", "a file");
        const auto before = fixtures::snapshot_main(s.vam);

        std::vector<std::string> args = {"--cli-mode", c.command};
        const std::string payload_path = s.tmp / "payload.json";
        if (c.payload == "<folder>") {
            fixtures::make_dirs(payload_path);
        } else if (c.payload != "<none>") {
            s.payload(c.payload);
        }
        if (c.payload != "<none>") {
            args.push_back("--payload-path");
            args.push_back(payload_path);
        }
        for (std::string arg : c.extra_args) {
            if (arg.rfind("<file>", 0) == 0) arg = platform::join(s.tmp / "a_file", fixtures::native(arg.substr(6)));
            args.push_back(arg);
        }

        const fixtures::RunOutput output = s.run(args);
        check_outcome(output, c.expect, c.name);
        if (c.fate != PayloadFate::kNone) {
            EXPECT_EQ(platform::entry_exists(payload_path), c.fate == PayloadFate::kKept) << c.name;
        }
        EXPECT_EQ(changes_to_main(before, s.vam), "") << c.name;
        if (c.expect.kind != Expect::kSuccess || c.command != "create-thin") {
            EXPECT_FALSE(platform::entry_exists(s.thin)) << c.name;
        }
        if (c.name.rfind("--preset-name", 0) == 0) {
            EXPECT_EQ(fixtures::read_file(platform::join(s.thin, "__DO_NOT_DELETE_FILES_HERE__")), c.extra_args[1])
                << c.name;
        }
    }
}
