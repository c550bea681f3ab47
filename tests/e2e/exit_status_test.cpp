// The built executable: exit statuses 0, 1 and 2, what goes to standard
// output and standard error, and the payload file's fate. No test here turns
// logging on: the real log folder lies at the root of the system drive.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/process.hpp"
#include "fixtures/capabilities.hpp"
#include "fixtures/fixtures.hpp"
#include "platform/fs.hpp"

using namespace fixtures;
using e2e::run_palimor;

namespace {

// Compared with the whole of standard output, so the spacing, the order of the keys and the
// closing newline all count.
const std::string kSuccess = "{\"success\":true,\"data\":\"\",\"error\":false}\n";

}  // namespace

TEST(Executable, HelpOnStandardOutput) {
    const auto output = run_palimor({"--help"});
    EXPECT_EQ(output.status, 0);
    EXPECT_NE(output.out.find("--payload-path"), std::string::npos) << output.out;
    EXPECT_EQ(output.err, "");
}

TEST(Executable, InvalidOptionsGiveUsageAndStatusTwo) {
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    const std::string payload = tmp / "payload.json";
    write_file(payload, "{}");
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"stray"}, std::vector<std::string>{"--cli-mode", "Unhide-Files"},
          std::vector<std::string>{"--n-random-favs", "many"}, std::vector<std::string>{"--help=5"}}) {
        std::vector<std::string> args{"--vam-path", vam, "--payload-path", payload};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto output = run_palimor(args);
        EXPECT_EQ(output.status, 2) << extra[0];
        EXPECT_EQ(output.out, "") << extra[0];
        EXPECT_EQ(output.err.rfind("usage: vam_palimor ", 0), 0u) << output.err;
        EXPECT_NE(output.err.find("vam_palimor: error: "), std::string::npos) << output.err;
        EXPECT_TRUE(platform::entry_exists(payload)) << extra[0];
    }
}

TEST(Executable, PayloadIsReadThenDeleted) {
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    const std::string payload = tmp / "payload.json";
    write_file(payload, R"({"favorites_var":["A.b.1.var"],"n_random_favs":0})");
    const auto output = run_palimor({"--vam-path", vam, "--cli-mode", "unhide-files", "--payload-path", payload});
    EXPECT_EQ(output.status, 0) << output.err;
    EXPECT_EQ(output.out, kSuccess);
    EXPECT_EQ(output.err, "");
    EXPECT_FALSE(platform::entry_exists(payload));
}

// All of these end with status 1, but they differ in whether the payload outlives the run: text
// that is refused as a payload stays on disk, while a bad value under a known key is noticed after
// the file has gone.
TEST(Executable, PayloadFailuresGiveStatusOne) {
    struct Case {
        std::string name;
        std::string content;
        // Whether the payload file must still exist after the failed run.
        bool kept;
    };
    // The first content fails as JSON because its key has no quotes. The second parses, but its
    // key is not the "favorites_var" of the test above. The third has a known key with null where
    // a number belongs.
    const std::vector<Case> cases{
        {"not JSON", "{favorites_var: []}", true},
        {"unknown key", R"({"favorites":[]})", true},
        {"count not a number", R"({"n_random_favs":null})", false},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that a payload kept by one run cannot affect the next.
        TempDir tmp;
        const std::string vam = make_installation(tmp / "VaM");
        const std::string payload = tmp / "payload.json";
        write_file(payload, c.content);
        const auto output = run_palimor({"--vam-path", vam, "--cli-mode", "unhide-files", "--payload-path", payload});
        EXPECT_EQ(output.status, 1) << c.name;
        EXPECT_EQ(output.out, "") << c.name;
        EXPECT_FALSE(output.err.empty()) << c.name;
        EXPECT_EQ(platform::entry_exists(payload), c.kept) << c.name;
    }
    TempDir tmp;
    // The file is never created, and the message must name it. No --cli-mode is given, so no
    // command is needed to reach this failure.
    const auto missing = run_palimor({"--payload-path", tmp / "absent.json"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("absent.json"), std::string::npos) << missing.err;
}

// Even with a complete installation, a run without --cli-mode prints no result line, not even the
// success one.
TEST(Executable, NoCommandWritesNothing) {
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    const auto output = run_palimor({"--vam-path", vam});
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err, "");
}

TEST(Executable, MissingAddonPackagesGivesStatusOne) {
    TempDir tmp;
    const std::string vam = tmp / "VaM";
    // VaM.exe exists but AddonPackages is not created. This failure gives status 1 and plain error
    // text, unlike the missing installation below, which gives status 0 and a JSON result.
    write_file(platform::join(vam, "VaM.exe"), "MZ");
    const auto output = run_palimor({"--vam-path", vam, "--cli-mode", "unhide-files"});
    EXPECT_EQ(output.status, 1);
    EXPECT_EQ(output.out, "");
    EXPECT_NE(output.err.find("AddonPackages"), std::string::npos) << output.err;
}

TEST(Executable, MissingInstallationReportsCliConfigError) {
    TempDir tmp;
    const std::string vam = tmp / "NoVaM";
    const auto output = run_palimor({"--vam-path", vam, "--cli-mode", "unhide-files"});
    // The failure is told by the JSON alone: a caller that looks only at the exit status would
    // take this run for a success.
    EXPECT_EQ(output.status, 0);
    const json expected = {{"success", false},
                           {"data", "ERROR: One or more of these " + vam + " " + platform::join(vam, "VaM.exe") +
                                        " do not exist. Have you placed the files in the correct location?"},
                           {"error", "cli_config_error"}};
    // The same line goes to both streams. The texts are compared, not the parsed values, so the
    // message must match to the byte.
    EXPECT_EQ(output.out, expected.dump() + "\n");
    EXPECT_EQ(output.err, expected.dump() + "\n");
}

TEST(Executable, RelativeVamPathIsResolvedAgainstTheCurrentFolder) {
    TempDir tmp;
    make_installation(tmp / "Games/VaM");
    // run_program changes to the temporary folder before it starts the executable, so "Games/VaM/"
    // can only be found from there. The slash at the end must do no harm.
    const auto output = run_palimor({"--vam-path", "Games/VaM/", "--cli-mode", "unhide-files"}, tmp.path());
    EXPECT_EQ(output.status, 0) << output.err;
    EXPECT_EQ(output.out, kSuccess);
}

TEST(Executable, InstallationDefaultsToTheFolderOfTheResolvedExecutable) {
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    // The executable's own file name ("vam_palimor", or "vam_palimor.exe" on Windows).
    const std::string exe_name = std::filesystem::path(PALIMOR_EXE).filename().string();
    const std::string copy = platform::join(vam, exe_name);
    std::filesystem::copy_file(PALIMOR_EXE, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    // The current folder is the temporary one, which has no VaM.exe of its own, so success shows
    // that the installation was found through the executable's place. run_palimor would start the
    // built file instead of this copy.
    const auto in_place = e2e::run_program(copy, {"--cli-mode", "unhide-files"}, tmp.path());
    EXPECT_EQ(in_place.status, 0) << in_place.err;
    EXPECT_EQ(in_place.out, kSuccess);

    // Started through a link, the program belongs to the link's target folder,
    // which holds no VaM.exe.
    SKIP_WITHOUT_SYMLINKS();
    // A complete installation around the link: if the program took the link's own folder as its
    // home, this run would succeed and the error below would not appear.
    const std::string other = make_installation(tmp / "Other");
    const std::string link = platform::join(other, exe_name);
    std::filesystem::create_symlink(PALIMOR_EXE, link);
    const auto linked = e2e::run_program(link, {"--cli-mode", "unhide-files"}, tmp.path());
    EXPECT_EQ(linked.status, 0);
    const json result = json::parse(linked.out);
    EXPECT_EQ(result["error"], "cli_config_error");
    // canonical resolves links in the build path too, to match the resolved folder in the message.
    // The space added in the search ends the folder's name there, so the longer path of VaM.exe in
    // the same folder is not enough for a match.
    const std::string build_folder = std::filesystem::canonical(PALIMOR_EXE).parent_path().string();
    EXPECT_NE(result["data"].get<std::string>().find(build_folder + " "), std::string::npos) << linked.out;
}
