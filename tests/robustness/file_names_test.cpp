// File names that are not valid UTF-8 (POSIX names are bytes): wherever such a
// name stands in the main installation, the commands work on the real name
// and answer with one valid JSON line in which the bytes that are no UTF-8
// show as U+FFFD. Windows names are UTF-16 and cannot be made so from here.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bad_input.hpp"

using namespace bad_input;
using fixtures::json;
using fixtures::native;

namespace {

const std::string kBad = "\xff\xfe";                    // no UTF-8
const std::string kShown = "\xef\xbf\xbd\xef\xbf\xbd";  // U+FFFD twice, as the result line gives it back

struct Case {
    std::string name;
    // Adds the oddly named entries to the installation at `vam`.
    std::function<void(const std::string& vam)> setup;
    std::vector<std::string> requests;   // create-thin's selected_var_files_var
    std::vector<std::string> all_vars;   // as the result line shows them
    std::vector<std::string> favorites;  // get-var-list, as shown
    std::vector<std::string> in_thin;    // real names below the Thin VaM
    bool bad_installation_folder = false;
};

void package(const std::string& vam, const std::string& relpath) {
    fixtures::write_package(platform::join(vam, "AddonPackages", native(relpath)));
}

// A package is a favourite through a .fav file in a folder named after it without ".var":
// "A.B.1\\x.fav" marks A.B.1.var.
void marker(const std::string& vam, const std::string& relpath) {
    fixtures::write_file(platform::join(vam, "AddonPackagesFilePrefs", native(relpath)));
}

}  // namespace

TEST(BadInput, FileNamesThatAreNotUtf8) {
    if (platform::sep == '\\') GTEST_SKIP() << "Windows names are UTF-16: no name that is not UTF-8 can be made";
    const std::vector<Case> cases{
        {"a sub-folder of AddonPackages",
         [](const std::string& vam) {
             package(vam, "Sub" + kBad + "\\A.B.1.var");
             marker(vam, "A.B.1\\x.fav");
         },
         {"A.B.1.var"},
         {"Sub" + kShown + "/A.B.1.var"},
         {"Sub" + kShown + "/A.B.1.var"},
         {"AddonPackages/Sub" + kBad + "/A.B.1.var"}},
        {"a package file name, marked as a favourite by a folder of that name",
         [](const std::string& vam) {
             package(vam, "Bad" + kBad + ".Pkg.1.var");
             marker(vam, "Bad" + kBad + ".Pkg.1\\x.fav");
         },
         {"Bad.Pkg.1.var"},
         {},
         {"Bad" + kShown + ".Pkg.1.var"},
         {}},
        {"a version text that is not UTF-8",
         [](const std::string& vam) { package(vam, "A.B.1" + kBad + ".var"); },
         {"A.B.latest.var"},
         {},
         {},
         {}},
        {"a favourite marker's own name",
         [](const std::string& vam) {
             package(vam, "A.B.1.var");
             marker(vam, "A.B.1\\" + kBad + ".fav");
         },
         {"A.B.1.var"},
         {"A.B.1.var"},
         {"A.B.1.var"},
         {"AddonPackages/A.B.1.var"}},
        {"a file and a folder at the top level",
         [](const std::string& vam) {
             fixtures::write_file(platform::join(vam, "top" + kBad + ".txt"), "top");
             fixtures::write_file(platform::join(vam, "dir" + kBad, "inner.txt"), "inner");
         },
         {},
         {},
         {},
         {"top" + kBad + ".txt", "dir" + kBad + "/inner.txt"}},
        {"an item of Saves",
         [](const std::string& vam) { fixtures::write_file(platform::join(vam, "Saves", "s" + kBad + ".json"), "s"); },
         {},
         {},
         {},
         {"Saves/s" + kBad + ".json"}},
        {"the installation's own folder",
         [](const std::string& vam) {
             package(vam, "A.B.1.var");
             marker(vam, "A.B.1\\x.fav");
         },
         {"A.B.1.var"},
         {"A.B.1.var"},
         {"A.B.1.var"},
         {"AddonPackages/A.B.1.var"},
         true},
    };

    for (const Case& c : cases) {
        for (const bool link_mode : {true, false}) {
            const std::string name = c.name + (link_mode ? " (link mode)" : " (copy mode)");
            Installation s;
            if (c.bad_installation_folder) s.vam = fixtures::make_installation(s.tmp / ("VaM" + kBad));
            c.setup(s.vam);
            const auto before = fixtures::snapshot_main(s.vam);

            const fixtures::RunOutput created = s.run({"--cli-mode", "create-thin", "--payload-path",
                                                       s.payload(json{{"selected_var_files_var", c.requests}}.dump())},
                                                      link_mode);
            check_outcome(created, success(), name);
            json placed = created.result()["data"]["all_vars"];
            std::sort(placed.begin(), placed.end());
            EXPECT_EQ(placed, json(c.all_vars)) << name;
            for (const std::string& relpath : c.in_thin) {
                EXPECT_TRUE(platform::exists(platform::join(s.thin, relpath))) << name << ": " << relpath;
            }

            const fixtures::RunOutput listed = s.run({"--cli-mode", "get-var-list", "--include-favorites"}, link_mode);
            check_outcome(listed, success(), name + " (get-var-list)");
            EXPECT_EQ(listed.result()["data"]["favorites"], json(c.favorites)) << name;

            const fixtures::RunOutput deleted = s.run({"--cli-mode", "delete-thin"}, link_mode);
            check_outcome(deleted, success(), name + " (delete-thin)");
            EXPECT_FALSE(platform::entry_exists(s.thin)) << name;
            EXPECT_EQ(changes_to_main(before, s.vam), "") << name;
        }
    }
}

TEST(BadInput, InstallationPathThatIsNotUtf8IsShownWithReplacementCharacters) {
    if (platform::sep == '\\') GTEST_SKIP() << "Windows names are UTF-16: no name that is not UTF-8 can be made";
    Installation s;
    const std::string vam = s.tmp / ("Gone" + kBad);
    const fixtures::RunOutput output =
        fixtures::run_cli({"--vam-path", vam, "--cli-mode", "get-var-list"}, s.options());
    const json result = output.result();
    EXPECT_EQ(result["error"], "cli_config_error");
    const std::string shown = s.tmp / ("Gone" + kShown);
    EXPECT_EQ(result["data"], "ERROR: One or more of these " + shown + " " + platform::join(shown, "VaM.exe") +
                                  " do not exist. Have you placed the files in the correct location?");
}
