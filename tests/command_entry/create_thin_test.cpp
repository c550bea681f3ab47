#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/capabilities.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/thin_tree.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"

using namespace fixtures;

namespace {

// The command writes this file into the main installation, so the tests look for it under vam and
// not under thin.
const char* const kContentsFile = "VaM_Palimor_10.0.0_thin_contents.json";

struct ThinRun {
    TempDir tmp;
    std::string vam;
    std::string thin;
    std::string log_root;

    // The thin path is named here but not created, which lets a test prove with entry_exists that
    // a failed run built nothing. The log folder is created up front because the logger reports a
    // missing folder instead of making it.
    ThinRun() {
        vam = make_installation(tmp / "VaM");
        drop_default_folders_without_junctions(vam);
        thin = tmp / "VaM_thin";
        log_root = tmp / "sysroot";
        make_dirs(platform::join(log_root, "VaM_Palimor_logs"));
    }

    // Gives an empty text when no log was written. A check that some text is absent therefore also
    // passes without a log, so a test that depends on logging must look for a record that is
    // present.
    std::string log_text() const {
        const std::string path = platform::join(log_root, "VaM_Palimor_logs", "VaM_Palimor_10.0.0_log_B.txt");
        return platform::exists(path) ? read_file(path) : std::string();
    }

    // Each call overwrites the same payload.json, so one ThinRun can hold one payload at a time.
    // The returned path goes after --payload-path.
    std::string payload(const json& value) const {
        const std::string path = tmp / "payload.json";
        write_file(path, value.dump());
        return path;
    }

    RunOutput create(std::vector<std::string> extra = {}, RunOptions options = {}) const {
        std::vector<std::string> args = {"--vam-path", vam,           "--vam-thin-path", thin,
                                         "--cli-mode", "create-thin", "--logging-level", "INFO"};
        args.insert(args.end(), extra.begin(), extra.end());
        options.system_drive_root = log_root;
        return run_cli(args, options);
    }
};

// Expected envelope of a failed run. data defaults to an empty string, as when the resolution
// fails, while a refused removal carries its message in data and the code safe_rm_error in error.
json failure(const std::string& error, const json& data = "") {
    return json{{"success", false}, {"data", data}, {"error", error}};
}

json success(const json& data) { return json{{"success", true}, {"data", data}, {"error", false}}; }

// Builds the data part of a successful run. Names pass through native, so a test can write
// Sub\\A.B.1.var with backslashes. missing_deps is fixed as empty, so this suits just those runs
// where no dependency is missing.
json thin_data(const std::vector<std::string>& vars) {
    json all_vars = json::array();
    for (const std::string& var : vars) all_vars.push_back(native(var));
    return json{{"all_vars", all_vars}, {"missing_deps", json::object()}};
}

// Falls back to the whole result when error is not a text. A run that unexpectedly succeeds has
// error false, so the failed assertion then prints the complete JSON instead of throwing on the
// type.
std::string error_of(const RunOutput& output) {
    const json result = output.result();
    return result.is_object() && result["error"].is_string() ? result["error"].get<std::string>() : result.dump();
}

}  // namespace

TEST(CreateThin, WithoutPayloadBuildsAnEmptyThinVaMInEitherMode) {
    struct Mode {
        const char* name;
        bool ntfs;
        std::vector<std::string> args;
        bool linked;
    };
    const std::vector<Mode> modes = {{"link", true, {}, true},
                                     {"copy, not NTFS", false, {}, false},
                                     {"--copy-files", true, {"--copy-files"}, false}};
    for (const Mode& mode : modes) {
        ThinRun s;
        RunOptions options;
        options.ntfs = mode.ntfs;
        const RunOutput output = s.create(mode.args, options);
        EXPECT_EQ(output.status, 0) << mode.name << output.err;
        EXPECT_EQ(output.out, "{\"success\":true,\"data\":{\"all_vars\":[],\"missing_deps\":{}},\"error\":false}\n")
            << mode.name;
        EXPECT_EQ(read_file(platform::join(s.thin, "__DO_NOT_DELETE_FILES_HERE__")), "") << mode.name;
        EXPECT_EQ(platform::link_count(platform::join(s.vam, "VaM.exe")), mode.linked ? 2u : 1u) << mode.name;
        EXPECT_TRUE(platform::is_directory(platform::join(s.thin, "AddonPackages"))) << mode.name;
        EXPECT_TRUE(platform::is_directory(platform::join(s.thin, "Saves"))) << mode.name;

        const std::string log = s.log_text();
        for (const char* record :
             {"INFO - Command: Create or update Thin VaM\n",
              "INFO - Files to include in Thin VaM (0 var files, 0 saves files, 0 appearance presets): {",
              "INFO - Files total 0, 0, 0\n", "INFO - Unique 0\n",
              "INFO - Getting var versions for 0 files, in 0 available files\n",
              "INFO - Files that are available and will be included (0): []\n", "INFO - Starting copy/link\n",
              "INFO - Thin contents vars (0): []\n"}) {
            EXPECT_NE(log.find(record), std::string::npos) << mode.name << ": " << record << "\n" << log;
        }
        EXPECT_EQ(log.find("ZUR_VPR_DEVEXECUTABLE"), std::string::npos);
    }
}

TEST(CreateThin, RequestCountsShowDuplicatesOnceInTheSet) {
    ThinRun s;
    const json payload = {{"favorites_var", {"A.B.1.var", "A.B.1.var"}},
                          {"selected_var_files_var", {"A.B.1.var", "C.D.1.var"}},
                          {"saves_files", {"x", "y"}},
                          {"appearance_presets", {"z"}}};
    const RunOutput output = s.create({"--payload-path", s.payload(payload)});
    EXPECT_EQ(output.status, 0) << output.err;
    const std::string log = s.log_text();
    EXPECT_NE(log.find("Files to include in Thin VaM (4 var files, 2 saves files, 1 appearance presets): "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Files total 2, 0, 0"), std::string::npos) << log;
    EXPECT_NE(log.find("Unique 2"), std::string::npos) << log;
}

// The list itself is well formed here, but its one entry is a number, an array, null or an object.
// The error must quote that entry as JSON so that the user can find it in the payload.
TEST(CreateThin, RequestThatIsNotATextFailsTheResolutionReadably) {
    for (const json& request : {json(5), json::array({"A.B.1.var"}), json(nullptr), json::object()}) {
        ThinRun s;
        const RunOutput output = s.create({"--payload-path", s.payload({{"selected_var_files_var", {request}}})});
        // A failed command still exits with 0, because the failure is reported in the JSON.
        EXPECT_EQ(output.status, 0) << output.err;
        const std::string error = error_of(output);
        // rfind with position 0 can match at the very start alone, so this is a test for a prefix.
        EXPECT_EQ(error.rfind("Get var version error: ", 0), 0u) << error;
        EXPECT_NE(error.find(request.dump()), std::string::npos) << error;
        EXPECT_FALSE(platform::entry_exists(s.thin));
    }
}

// A number in place of the whole list fails earlier than a bad entry does. The message therefore
// carries the prefix of the command and not that of the resolution, and it names the payload key.
TEST(CreateThin, PayloadListThatIsNoListFailsTheCommand) {
    ThinRun s;
    const RunOutput output = s.create({"--payload-path", s.payload({{"default_plugins_var", 7}})});
    EXPECT_EQ(output.status, 0) << output.err;
    const std::string error = error_of(output);
    EXPECT_EQ(error.rfind("Create or update Thin VaM error: ", 0), 0u) << error;
    EXPECT_NE(error.find("default_plugins_var"), std::string::npos) << error;
    EXPECT_FALSE(platform::entry_exists(s.thin));
}

TEST(CreateThin, ThinContentsFileOnlyWhenTheVariableIsNotEmpty) {
    {
        ThinRun s;
        RunOptions options;
        // A variable that is set but empty must act like one that is not set: the same result, no
        // contents file and no log record.
        options.environment = {{"ZUR_VPR_DEVEXECUTABLE", ""}};
        EXPECT_EQ(s.create({}, options).result(), success(thin_data({})));
        EXPECT_FALSE(platform::entry_exists(platform::join(s.vam, kContentsFile)));
        EXPECT_EQ(s.log_text().find("ZUR_VPR_DEVEXECUTABLE"), std::string::npos);
    }
    {
        ThinRun s;
        RunOptions options;
        options.environment = {{"ZUR_VPR_DEVEXECUTABLE", "C:\\dev\\palimor.exe"}};
        EXPECT_EQ(s.create({}, options).result(), success(thin_data({})));
        // The contents file uses the line ending of the platform, CRLF where the separator is a
        // backslash, with an indent of four spaces and no newline at the end.
        const std::string eol = platform::sep == '\\' ? "\r\n" : "\n";
        EXPECT_EQ(read_file(platform::join(s.vam, kContentsFile)),
                  "{" + eol + "    \"all_vars\": []," + eol + "    \"missing_deps\": {}" + eol + "}");
        EXPECT_NE(s.log_text().find("INFO - ZUR_VPR_DEVEXECUTABLE C:\\dev\\palimor.exe\n"), std::string::npos);
    }
}

TEST(CreateThin, BuilderFailuresEndTheRunWithTheirOwnReports) {
    {
        ThinRun s;
        // Leaves a foreign file in the thin folder, with neither the warning file nor a linked
        // VaM.exe beside it. The builder cannot recognise the folder as a thin VaM and must leave
        // mine.txt where it is.
        write_file(platform::join(s.thin, "mine.txt"), "mine");
        EXPECT_EQ(s.create().result(), failure("safe_rm_error", "Failed remove thin dir " + s.thin));
        EXPECT_EQ(platform::list_dir(s.thin), std::vector<std::string>{"mine.txt"});
    }
    {
        ThinRun s;
        // Without Saves in the main installation the builder fails at that step. Just the start of
        // the message is compared, since the rest gives the cause.
        platform::remove_empty_dir_or_link(platform::join(s.vam, "Saves"));
        const std::string error = error_of(s.create());
        EXPECT_EQ(error.rfind("Error creating Saves folder: ", 0), 0u) << error;
    }
}

TEST(CreateThin, ThinPathOverlappingTheMainInstallationIsRefusedBeforeAnything) {
    SKIP_WITHOUT_JUNCTIONS();
    ThinRun s;
    write_file(platform::join(s.vam, "Custom", "keep.txt"), "keep");
    // After a link build the main VaM.exe has two names, so the removal guard
    // alone would accept the main installation.
    ASSERT_EQ(s.create().result()["success"], true);
    const auto before = snapshot_tree(s.tmp.path());
    for (const std::string& thin : {s.vam, platform::join(s.vam, "Saves"), platform::join(s.vam, "new_thin"),
                                    s.tmp.path(), s.vam + platform::sep}) {
        const RunOutput output = run_cli({"--vam-path", s.vam, "--vam-thin-path", thin, "--cli-mode", "create-thin"});
        EXPECT_EQ(output.result(), failure("safe_rm_error", "Failed remove thin dir " + platform::make_absolute(thin)))
            << thin;
        auto after = snapshot_tree(s.tmp.path());
        after.erase(platform::join("sysroot", "VaM_Palimor_logs", "VaM_Palimor_10.0.0_log_B.txt"));
        auto expected = before;
        expected.erase(platform::join("sysroot", "VaM_Palimor_logs", "VaM_Palimor_10.0.0_log_B.txt"));
        EXPECT_EQ(describe_differences(expected, after), "") << thin;
    }
}

// These need the real resolution and dependency closure of the package
// catalogue.
TEST(CreateThinResolved, PlacesRequestedPackagesAndTheirDependencies) {
    ThinRun s;
    write_package(platform::join(s.vam, "AddonPackages", native("Sub\\A.B.1.var")), {"C.D.latest"});
    write_package(platform::join(s.vam, "AddonPackages", native("Deps\\More\\C.D.2.var")));
    write_package(platform::join(s.vam, "AddonPackages", "E.F.1.var"));
    RunOptions options;
    options.environment = {{"ZUR_VPR_DEVEXECUTABLE", "1"}};
    const RunOutput output =
        s.create({"--payload-path", s.payload({{"selected_var_files_var", {"A.B.1.var"}}})}, options);
    const json result = output.result();
    ASSERT_EQ(result["success"], true) << output.out;
    json all_vars = result["data"]["all_vars"];
    std::sort(all_vars.begin(), all_vars.end());
    EXPECT_EQ(all_vars, (json{native("Deps\\More\\C.D.2.var"), native("Sub\\A.B.1.var")}));
    EXPECT_EQ(result["data"]["missing_deps"], json::object());
    EXPECT_TRUE(platform::exists(platform::join(s.thin, "AddonPackages", native("Sub\\A.B.1.var"))));
    EXPECT_TRUE(platform::exists(platform::join(s.thin, "AddonPackages", native("Deps\\More\\C.D.2.var"))));
    EXPECT_FALSE(platform::entry_exists(platform::join(s.thin, "AddonPackages", "E.F.1.var")));
    EXPECT_EQ(platform::link_count(platform::join(s.vam, "AddonPackages", native("Sub\\A.B.1.var"))), 2u);
    const json file = json::parse(read_file(platform::join(s.vam, kContentsFile)));
    EXPECT_EQ(file, result["data"]);
}

// One invalid name fails the whole request, although A.B.1.var next to it is valid and present.
TEST(CreateThinResolved, RequestThatIsNoVarNameFailsBeforeAnythingIsBuilt) {
    ThinRun s;
    write_package(platform::join(s.vam, "AddonPackages", "A.B.1.var"));
    const RunOutput output = s.create({"--payload-path", s.payload({{"favorites_var", {"A.B.1.var", "notes.txt"}}})});
    EXPECT_EQ(output.result(), failure("Get var version error: ERROR: Invalid var string"));
    EXPECT_FALSE(platform::entry_exists(s.thin));
}

TEST(CreateThinResolved, RandomPickKeepsOnlyFavouritesFoundByTheirRelativePath) {
    ThinRun s;
    write_package(platform::join(s.vam, "AddonPackages", native("Sub\\A.B.1.var")), {}, {{"Saves/scene/a.json", "{}"}});
    write_package(platform::join(s.vam, "AddonPackages", native("Sub2\\C.D.1.var")), {},
                  {{"Saves/scene/c.json", "{}"}});
    const json payload = {{"favorites_var", {native("Sub\\A.B.1.var"), "C.D.1.var"}}, {"n_random_favs", 5}};
    const RunOutput output = s.create({"--payload-path", s.payload(payload)});
    EXPECT_EQ(output.result(), success(thin_data({"Sub\\A.B.1.var"})));
    EXPECT_NE(s.log_text().find("Error when opening C.D.1.var finding scenes: "), std::string::npos) << s.log_text();
}

TEST(CreateThinResolved, FavouriteThatIsNoTextIsSkippedByThePick) {
    // Such a favourite names no package: the pick logs it like any favourite
    // it cannot open and goes on, and only what it picked reaches the
    // resolution.
    for (const json& odd :
         {json(5), json(nullptr), json::array({"S1.A.1.var"}), json{{"a", 1}}, json(true), json(2.5)}) {
        for (const int n : {3, 1}) {
            ThinRun s;
            write_package(platform::join(s.vam, "AddonPackages", "S1.A.1.var"), {}, {{"Saves/scene/a.json", "{}"}});
            const json payload = {{"favorites_var", json::array({odd, "S1.A.1.var"})}, {"n_random_favs", n}};
            const RunOutput output = s.create({"--payload-path", s.payload(payload)});
            const std::string name = odd.dump() + " with n " + std::to_string(n);
            EXPECT_EQ(output.result(), success(thin_data({"S1.A.1.var"}))) << name << ": " << output.out;
            EXPECT_TRUE(platform::exists(platform::join(s.thin, "AddonPackages", "S1.A.1.var"))) << name;
            const std::string log = s.log_text();
            // With n 1 the pick may stop at the package before it reaches the
            // odd favourite.
            if (n == 3) {
                EXPECT_NE(log.find("ERROR - Error when opening " + odd.dump() + " finding scenes: "), std::string::npos)
                    << name << "\n"
                    << log;
            }
            EXPECT_EQ(log.find("ERROR - Failed to select randomized favs"), std::string::npos) << name << "\n" << log;
        }
    }
}
