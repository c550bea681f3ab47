// A main installation whose known folders are not what they should be.
//
// Covered elsewhere and not repeated here: the installation or its VaM.exe
// missing ("cli_config_error"; Config.MissingInstallationEndsWithCliConfigError),
// VaM.exe a folder ("config_error"; Prologue.ExecutableThatIsAFolderFailsWithConfigError),
// AddonPackages missing (exit status 1, no result line;
// Prologue.MissingAddonPackagesEndsWithStatusOneAndNoResultLine), Saves missing
// ("Error creating Saves folder: "; CreateThin.BuilderFailuresEndTheRunWithTheirOwnReports),
// folder links below AddonPackages that loop (FindVarPaths.FolderLinksAreFollowedButLoopsEnd),
// names ending in ".VAR" or folders named "*.var" (FindVarPaths.OnlyFilesEndingExactlyInDotVar).
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "bad_input.hpp"
#include "fixtures/capabilities.hpp"

using namespace bad_input;
using fixtures::json;

namespace {

struct Case {
    std::string name;
    std::function<void(const std::string& vam)> setup;
    std::string command;
    Expect expect;
    bool needs_symlinks = false;
};

void replace_with_file(const std::string& folder) {
    platform::remove_empty_dir_or_link(folder);
    fixtures::write_file(folder, "not a folder");
}

}  // namespace

TEST(BadInput, InstallationFoldersThatAreNotFolders) {
    const std::vector<Case> cases{
        {"AddonPackages is a file",
         [](const std::string& vam) { replace_with_file(platform::join(vam, "AddonPackages")); }, "get-var-list",
         no_result_line(1, "AddonPackages")},
        {"Saves is a file", [](const std::string& vam) { replace_with_file(platform::join(vam, "Saves")); },
         "create-thin", failure("Error creating Saves folder: ")},
        {"AddonPackagesFilePrefs is a file: no favourites",
         [](const std::string& vam) { replace_with_file(platform::join(vam, "AddonPackagesFilePrefs")); },
         "get-var-list", success()},
        {"a package that is a broken link: no package",
         [](const std::string& vam) {
             fixtures::make_symlink(platform::join(vam, "gone.var"), platform::join(vam, "AddonPackages", "A.B.1.var"),
                                    false);
         },
         "create-thin", success(), true},
    };
    for (const Case& c : cases) {
        if (c.needs_symlinks && !fixtures::can_make_symlink()) {
            std::cout << "row left out here: " << c.name << ": " << fixtures::symlink_unavailable_reason() << "\n";
            continue;
        }
        Installation s;
        c.setup(s.vam);
        const auto before = fixtures::snapshot_main(s.vam);
        const fixtures::RunOutput output =
            s.run({"--cli-mode", c.command, "--include-favorites", "--payload-path",
                   s.payload(c.command == "create-thin" ? R"({"selected_var_files_var":["A.B.1.var"]})" : "{}")});
        check_outcome(output, c.expect, c.name);
        if (c.expect.kind == Expect::kSuccess && c.command == "create-thin") {
            EXPECT_EQ(output.result()["data"]["all_vars"], json::array()) << c.name;
        }
        if (c.expect.kind == Expect::kSuccess && c.command == "get-var-list") {
            EXPECT_EQ(output.result()["data"]["favorites"], json::array()) << c.name;
        }
        EXPECT_EQ(changes_to_main(before, s.vam), "") << c.name;
    }
}
