// A package file that goes, or turns into something else, after the catalogue
// was built and before the command uses it. The run meets it through the
// command's own steps: the closure logs that it cannot open the package, the
// build fails with "Error copy/link var files: " naming it, the partial Thin
// VaM keeps its warning file, and the next run replaces it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bad_input.hpp"
#include "fixtures/capabilities.hpp"

using namespace bad_input;
using fixtures::json;

namespace {

struct Case {
    std::string name;
    // Also the key under which the file is left out of both snapshots, and the name the error must
    // contain.
    std::string package;  // the file that changes in the gap, below AddonPackages
    std::function<void(const std::string& path)> change;
};

}  // namespace

TEST(BadInput, PackageThatVanishesBetweenTheScanAndTheBuild) {
    const auto remove = [](const std::string& path) { platform::remove_file(path); };
    const auto into_folder = [](const std::string& path) {
        platform::remove_file(path);
        fixtures::make_dirs(path);
    };
    const std::vector<Case> cases{
        {"the requested package is removed", "Req.R.1.var", remove},
        {"its dependency is removed", "Dep.D.1.var", remove},
        {"the requested package becomes a folder", "Req.R.1.var", into_folder},
    };
    for (const Case& c : cases) {
        for (const bool link_mode : {true, false}) {
            const std::string name = c.name + (link_mode ? " (link mode)" : " (copy mode)");
            Installation s;
            fixtures::write_package(platform::join(s.vam, "AddonPackages", "Req.R.1.var"), {"Dep.D.1"});
            fixtures::write_package(platform::join(s.vam, "AddonPackages", "Dep.D.1.var"));
            fixtures::write_file(platform::join(s.vam, "readme.txt"), "read me");
            fixtures::drop_default_folders_without_junctions(s.vam);
            const std::string changed = platform::join(s.vam, "AddonPackages", c.package);
            const std::string payload = s.payload(R"({"selected_var_files_var":["Req.R.1.var"]})");
            const std::vector<std::string> args = {"--vam-path",      s.vam,         "--vam-thin-path", s.thin,
                                                   "--cli-mode",      "create-thin", "--payload-path",  payload,
                                                   "--logging-level", "INFO"};
            auto before = fixtures::snapshot_main(s.vam, false);
            // What the test itself changes: the package and the folder's time.
            before.erase(platform::join("AddonPackages", c.package));
            before.erase("AddonPackages");

            const fixtures::RunOutput output =
                fixtures::run_cli_with_gap(args, s.options(link_mode), [&] { c.change(changed); });
            check_outcome(output, failure("Error copy/link var files: "), name);
            const std::string error = output.result()["error"].get<std::string>();
            EXPECT_NE(error.find(c.package), std::string::npos) << name << ": " << error;
            EXPECT_NE(s.log_text().find("ERROR - Error opening meta.json of " + changed + " ("), std::string::npos)
                << name << "\n"
                << s.log_text();
            EXPECT_TRUE(platform::exists(platform::join(s.thin, "__DO_NOT_DELETE_FILES_HERE__"))) << name;
            auto after = fixtures::snapshot_main(s.vam, false);
            for (auto it = after.begin(); it != after.end();) {
                it = it->first.rfind(platform::join("AddonPackages", c.package), 0) == 0 ? after.erase(it)
                                                                                         : std::next(it);
            }
            after.erase("AddonPackages");
            EXPECT_EQ(fixtures::describe_differences(before, after), "") << name;

            // The package back in place: the next run replaces the partial
            // Thin VaM.
            if (platform::is_directory(changed)) platform::remove_empty_dir_or_link(changed);
            fixtures::write_package(
                changed, c.package == "Req.R.1.var" ? std::vector<std::string>{"Dep.D.1"} : std::vector<std::string>{});
            const fixtures::RunOutput again = s.run({"--cli-mode", "create-thin", "--payload-path",
                                                     s.payload(R"({"selected_var_files_var":["Req.R.1.var"]})")},
                                                    link_mode);
            check_outcome(again, success(), name + " (again)");
            EXPECT_EQ(again.result()["data"]["all_vars"].size(), 2u) << name << ": " << again.out;
        }
    }
}

TEST(BadInput, FavouriteThatVanishesBeforeTheRandomPick) {
    Installation s;
    fixtures::write_package(platform::join(s.vam, "AddonPackages", "Fav.F.1.var"), {}, {{"Saves/scene/a.json", "{}"}});
    fixtures::write_file(platform::join(s.vam, "AddonPackagesFilePrefs", "Fav.F.1", "x.fav"));
    const std::string payload = s.payload(R"({"n_random_favs":1})");
    const fixtures::RunOutput output = fixtures::run_cli_with_gap(
        {"--vam-path", s.vam, "--cli-mode", "get-var-list", "--include-favorites", "--payload-path", payload,
         "--logging-level", "INFO"},
        s.options(), [&] { platform::remove_file(platform::join(s.vam, "AddonPackages", "Fav.F.1.var")); });
    check_outcome(output, success(), "favourite removed");
    EXPECT_EQ(output.result()["data"]["favorites"], json::array());
    EXPECT_NE(s.log_text().find("ERROR - Error when opening Fav.F.1.var finding scenes: "), std::string::npos)
        << s.log_text();
}
