#include "package_catalogue/catalogue.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/capabilities.hpp"
#include "fixtures/fixtures.hpp"
#include "package_catalogue/catalogue_helpers.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"

namespace package_catalogue {
namespace {

using catalogue_tests::keys_of;
using catalogue_tests::scan;
using catalogue_tests::with_joined_texts;
using fixtures::native;
using fixtures::TempDir;

// Position of `name` in the folder's listing: the scan follows the file
// system's order, which the test cannot choose.
std::size_t listed_at(const std::string& folder, const std::string& name) {
    const auto names = platform::list_dir(folder);
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

std::vector<std::string> in_listing_order(const std::string& folder, std::vector<std::string> names) {
    std::sort(names.begin(), names.end(),
              [&](const auto& a, const auto& b) { return listed_at(folder, a) < listed_at(folder, b); });
    return names;
}

std::string joined(const std::vector<std::string>& entries) {
    std::string text = "#";
    for (const auto& e : entries) text += e + "#";
    return entries.empty() ? "##" : text;
}

TEST(FindVarPaths, WorkedExample) {
    TempDir tmp;
    const std::string addon = tmp / "AddonPackages";
    fixtures::write_file(tmp / "AddonPackages\\A.B.1.var");
    fixtures::write_file(tmp / "AddonPackages\\.old\\E.F.2.var");
    fixtures::make_dirs(tmp / "AddonPackages\\G.var");
    fixtures::write_file(tmp / "AddonPackages\\Sub\\A.B.3.var");
    fixtures::write_file(tmp / "AddonPackages\\Sub\\C.D.latest.var");
    fixtures::write_file(tmp / "AddonPackages\\Z\\A.B.1.var");

    const ScannedVars vars = scan(addon);

    // The folder's own files come first, then each sub-folder's subtree in
    // listing order; G.var is no file and .old is never entered.
    std::vector<std::string> sub_files;
    for (const auto& name : in_listing_order(tmp / "AddonPackages\\Sub", {"A.B.3.var", "C.D.latest.var"})) {
        sub_files.push_back(native("Sub\\" + name));
    }
    std::vector<std::string> expected = {"A.B.1.var"};
    for (const auto& folder : in_listing_order(addon, {"Sub", "Z"})) {
        if (folder == "Sub") expected.insert(expected.end(), sub_files.begin(), sub_files.end());
        if (folder == "Z") expected.push_back(native("Z\\A.B.1.var"));
    }
    EXPECT_EQ(vars.var_list, expected);
    EXPECT_EQ(keys_of(vars.var_to_path_map), expected);
    std::vector<std::string> paths;
    for (const auto& relpath : expected) paths.push_back(platform::join(addon, relpath));
    EXPECT_EQ(vars.var_path_list, paths);
    for (const auto& [relpath, path] : vars.var_to_path_map) EXPECT_EQ(path, platform::join(addon, relpath));
    EXPECT_EQ(vars.var_list_concatenated, joined(expected));

    // A.B.1.var keeps its first place and takes Z's relpath.
    std::vector<std::string> dotvars = {"A.B.1.var"};
    for (const auto& name : in_listing_order(tmp / "AddonPackages\\Sub", {"A.B.3.var", "C.D.latest.var"})) {
        dotvars.push_back(name);
    }
    EXPECT_EQ(vars.dotvar_list, dotvars);
    EXPECT_EQ(keys_of(vars.dotvar_to_relpath_map), dotvars);
    EXPECT_EQ(*vars.dotvar_to_relpath_map.find("A.B.1.var"), native("Z\\A.B.1.var"));
    EXPECT_EQ(*vars.dotvar_to_relpath_map.find("A.B.3.var"), native("Sub\\A.B.3.var"));
    EXPECT_EQ(*vars.dotvar_to_relpath_map.find("C.D.latest.var"), native("Sub\\C.D.latest.var"));
    EXPECT_EQ(vars.dotvar_list_concatenated, joined(dotvars));
    EXPECT_EQ(vars.relpath_to_dotvar_map.size(), 4u);
    EXPECT_EQ(*vars.relpath_to_dotvar_map.find(native("Z\\A.B.1.var")), "A.B.1.var");

    EXPECT_EQ(keys_of(vars.varname_latest), (std::vector<std::string>{"A.B", "C.D"}));
    EXPECT_EQ(vars.varname_latest.find("A.B")->to_decimal(), "3");
    EXPECT_EQ(vars.varname_latest.find("C.D")->to_decimal(), "-1");
}

TEST(FindVarPaths, NothingFoundGivesEmptyCatalogue) {
    TempDir tmp;
    fixtures::make_dirs(tmp / "Empty");
    fixtures::make_dirs(tmp / "Folders\\X\\Y");
    fixtures::make_dirs(tmp / "Folders\\Z.var");
    fixtures::write_file(tmp / "Dotted\\.A.B.1.var");
    fixtures::write_file(tmp / "Dotted\\.hidden\\A.B.1.var");
    fixtures::write_file(tmp / "Dotted\\.var");
    for (const std::string folder : {"Empty", "Folders", "Dotted", "Missing"}) {
        const ScannedVars vars = scan(tmp / folder);
        EXPECT_TRUE(vars.var_path_list.empty() && vars.var_list.empty() && vars.var_to_path_map.empty() &&
                    vars.dotvar_list.empty() && vars.dotvar_to_relpath_map.empty() &&
                    vars.relpath_to_dotvar_map.empty() && vars.varname_latest.empty())
            << folder;
        EXPECT_EQ(vars.var_list_concatenated, "##") << folder;
        EXPECT_EQ(vars.dotvar_list_concatenated, "##") << folder;
    }
}

TEST(FindVarPaths, OnlyFilesEndingExactlyInDotVar) {
    SKIP_WITHOUT_SYMLINKS();
    TempDir tmp;
    const std::string addon = tmp / "AddonPackages";
    fixtures::write_file(tmp / "AddonPackages\\A.B.1.VAR");
    fixtures::write_file(tmp / "AddonPackages\\A.B.2.Var");
    fixtures::write_file(tmp / "AddonPackages\\A.B.3.var.bak");
    fixtures::write_file(tmp / "AddonPackages\\Pkg.var\\Inner.C.1.var");  // a folder named *.var is entered
    fixtures::write_file(tmp / "AddonPackages\\A.B.4.var");
    std::filesystem::create_symlink(tmp / "AddonPackages\\A.B.4.var", tmp / "AddonPackages\\Linked.L.1.var");
    std::filesystem::create_symlink(tmp / "nowhere.var", tmp / "AddonPackages\\Broken.B.1.var");

    const ScannedVars vars = scan(addon);
    auto relpaths = vars.var_list;
    std::sort(relpaths.begin(), relpaths.end());
    EXPECT_EQ(relpaths, (std::vector<std::string>{"A.B.4.var", "Linked.L.1.var", native("Pkg.var\\Inner.C.1.var")}));
    EXPECT_EQ(vars.varname_latest.find("A.B")->to_decimal(), "4");
}

TEST(FindVarPaths, FolderLinksAreFollowedButLoopsEnd) {
    SKIP_WITHOUT_JUNCTIONS();
    TempDir tmp;
    const std::string addon = tmp / "AddonPackages";
    fixtures::write_file(tmp / "AddonPackages\\Sub\\A.B.1.var");
    fixtures::write_file(tmp / "Elsewhere\\X.Y.2.var");
    platform::make_junction(tmp / "Elsewhere", tmp / "AddonPackages\\Sub\\Linked");
    platform::make_junction(addon, tmp / "AddonPackages\\Sub\\BackToTop");  // leads to an ancestor
    platform::make_junction(tmp / "AddonPackages\\Sub", tmp / "AddonPackages\\Sub\\Self");

    const ScannedVars vars = scan(addon);
    auto relpaths = vars.var_list;
    std::sort(relpaths.begin(), relpaths.end());
    EXPECT_EQ(relpaths, (std::vector<std::string>{native("Sub\\A.B.1.var"), native("Sub\\Linked\\X.Y.2.var")}));
    EXPECT_EQ(*vars.var_to_path_map.find(native("Sub\\Linked\\X.Y.2.var")),
              tmp / "AddonPackages\\Sub\\Linked\\X.Y.2.var");
}

TEST(FindVarPaths, OneFolderReachedTwiceThroughALinkIsListedUnderBothPaths) {
    SKIP_WITHOUT_JUNCTIONS();
    TempDir tmp;
    const std::string addon = tmp / "AddonPackages";
    fixtures::write_file(tmp / "AddonPackages\\Real\\A.B.1.var");
    platform::make_junction(tmp / "AddonPackages\\Real", tmp / "AddonPackages\\Alias");

    const ScannedVars vars = scan(addon);
    auto relpaths = vars.var_list;
    std::sort(relpaths.begin(), relpaths.end());
    EXPECT_EQ(relpaths, (std::vector<std::string>{native("Alias\\A.B.1.var"), native("Real\\A.B.1.var")}));
    EXPECT_EQ(vars.dotvar_list, (std::vector<std::string>{"A.B.1.var"}));
    EXPECT_EQ(*vars.dotvar_to_relpath_map.find("A.B.1.var"), vars.var_list.back());
}

TEST(FindVarPaths, NewestVersionPerPackageName) {
    TempDir tmp;
    const std::string addon = tmp / "AddonPackages";
    struct Case {
        std::vector<std::string> files;  // created in these folders, one file each
        std::string varname, newest;
    };
    // Each file in its own numbered folder: the newest does not depend on order.
    const std::vector<Case> cases = {
        {{"L.A.latest.var"}, "L.A", "-1"},
        {{"L.B.latest.var", "L.B.0.var"}, "L.B", "0"},
        {{"L.C.var", "L.C.2.var"}, "L.C", "2"},
        {{"L.D.007.var", "L.D.7.var"}, "L.D", "7"},
        {{"L.E.-3.var", "L.E.latest.var"}, "L.E", "-1"},
        {{"L.F.99999999999999999999.var", "L.F.100000000000000000000.var", "L.F.5.var"},
         "L.F",
         "100000000000000000000"},
    };
    int n = 0;
    for (const auto& c : cases) {
        for (const auto& file : c.files) fixtures::write_file(platform::join(addon, std::to_string(n++), file));
    }
    const ScannedVars vars = scan(addon);
    for (const auto& c : cases) {
        ASSERT_TRUE(vars.varname_latest.find(c.varname)) << c.varname;
        EXPECT_EQ(vars.varname_latest.find(c.varname)->to_decimal(), c.newest) << c.varname;
    }
    EXPECT_EQ(vars.varname_latest.size(), cases.size());
}

TEST(CatalogueSearches, ExactNameAndDependencyAvailability) {
    const ScannedVars vars = with_joined_texts("#Sub\\A.B.1.var#XC.D.2.var#", "#A.B.1.var#C.D.2.var#");
    EXPECT_TRUE(is_exact_file_name(vars, "A.B.1.var"));
    EXPECT_TRUE(is_exact_file_name(vars, "A.B.1.var#C.D.2.var"));  // across neighbouring entries
    EXPECT_FALSE(is_exact_file_name(vars, "B.1.var"));
    EXPECT_FALSE(is_exact_file_name(vars, "a.b.1.var"));
    EXPECT_TRUE(is_dependency_available(vars, "C.D.2"));
    EXPECT_TRUE(is_dependency_available(vars, "A.B."));
    EXPECT_FALSE(is_dependency_available(vars, "c.d.2"));
}

TEST(FindFilesEdingWith, WalksTopDownWithoutEnteringLinks) {
    SKIP_WITHOUT_JUNCTIONS();
    TempDir tmp;
    const std::string root = tmp / "Root";
    fixtures::write_file(tmp / "Root\\a.json");
    fixtures::write_file(tmp / "Root\\b.txt");
    fixtures::write_file(tmp / "Root\\a.JSON");
    fixtures::write_file(tmp / "Root\\Sub\\c.json");
    fixtures::write_file(tmp / "Root\\.hidden\\d.json");
    fixtures::write_file(tmp / "Outside\\e.json");
    platform::make_junction(tmp / "Outside", tmp / "Root\\Link");

    auto all = find_files_eding_with(root);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all.front(), tmp / "Root\\a.json");  // the folder's own files first
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{tmp / "Root\\.hidden\\d.json", tmp / "Root\\Sub\\c.json",
                                             tmp / "Root\\a.json"}));

    EXPECT_EQ(find_files_eding_with(root, ".txt"), std::vector<std::string>{tmp / "Root\\b.txt"});
    EXPECT_EQ(find_files_eding_with(root, ".json", {tmp / "Root\\Sub\\c"}),
              std::vector<std::string>{tmp / "Root\\Sub\\c.json"});
    // Less len(".json") - len(".js") characters.
    EXPECT_EQ(find_files_eding_with(root, ".json", {tmp / "Root\\a.js"}, ".js"),
              std::vector<std::string>{tmp / "Root\\a.json"});
    EXPECT_TRUE(find_files_eding_with(tmp / "Missing").empty());
}

}  // namespace
}  // namespace package_catalogue
