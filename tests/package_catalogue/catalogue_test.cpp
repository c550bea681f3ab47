#include "package_catalogue/catalogue.hpp"

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/capabilities.hpp"
#include "fixtures/fixtures.hpp"
#include "package_catalogue/catalogue_helpers.hpp"
#include "package_catalogue/ordered_map.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"

namespace package_catalogue {
namespace {

using catalogue_tests::keys_of;
using catalogue_tests::scan;
using catalogue_tests::strings_of;
using catalogue_tests::with_joined_texts;
using fixtures::native;
using fixtures::TempDir;

// Position of `name` in the folder's listing: the scan follows the file
// system's order, which the test cannot choose.
std::size_t listed_at(const std::string& folder, const std::string& name) {
    // A name that is not listed gets the position just past the end, so it sorts after the listed
    // ones.
    const auto names = platform::list_dir(folder);
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// The folder is listed anew for each comparison, so it must not change during the sort, or the
// order could contradict itself.
std::vector<std::string> in_listing_order(const std::string& folder, std::vector<std::string> names) {
    std::sort(names.begin(), names.end(),
              [&](const auto& a, const auto& b) { return listed_at(folder, a) < listed_at(folder, b); });
    return names;
}

// Builds the text the catalogue should hold: {"A", "B"} gives "#A#B#". An empty list gives "##",
// not the lone "#" that the loop would leave.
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
    EXPECT_EQ(strings_of(vars.var_list), expected);
    EXPECT_EQ(keys_of(vars.var_to_path_map), expected);
    std::vector<std::string> paths;
    for (const auto& relpath : expected) paths.push_back(platform::join(addon, relpath));
    EXPECT_EQ(strings_of(vars.var_path_list), paths);
    for (const auto& [relpath, path] : vars.var_to_path_map) EXPECT_EQ(path, platform::join(addon, relpath));
    EXPECT_EQ(vars.var_list_concatenated, joined(expected));

    // A.B.1.var keeps its first place and takes Z's relpath.
    std::vector<std::string> dotvars = {"A.B.1.var"};
    for (const auto& name : in_listing_order(tmp / "AddonPackages\\Sub", {"A.B.3.var", "C.D.latest.var"})) {
        dotvars.push_back(name);
    }
    EXPECT_EQ(strings_of(vars.dotvar_list), dotvars);
    EXPECT_EQ(keys_of(vars.dotvar_to_relpath_map), dotvars);
    EXPECT_EQ(*vars.dotvar_to_relpath_map.find("A.B.1.var"), native("Z\\A.B.1.var"));
    EXPECT_EQ(*vars.dotvar_to_relpath_map.find("A.B.3.var"), native("Sub\\A.B.3.var"));
    EXPECT_EQ(*vars.dotvar_to_relpath_map.find("C.D.latest.var"), native("Sub\\C.D.latest.var"));
    EXPECT_EQ(vars.dotvar_list_concatenated(), joined(dotvars));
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
        EXPECT_EQ(vars.dotvar_list_concatenated(), "##") << folder;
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
    auto relpaths = strings_of(vars.var_list);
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
    auto relpaths = strings_of(vars.var_list);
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
    auto relpaths = strings_of(vars.var_list);
    std::sort(relpaths.begin(), relpaths.end());
    EXPECT_EQ(relpaths, (std::vector<std::string>{native("Alias\\A.B.1.var"), native("Real\\A.B.1.var")}));
    EXPECT_EQ(strings_of(vars.dotvar_list), (std::vector<std::string>{"A.B.1.var"}));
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
    const auto vars = with_joined_texts("#Sub\\A.B.1.var#XC.D.2.var#", "#A.B.1.var#C.D.2.var#");
    EXPECT_TRUE(is_exact_file_name(vars, "A.B.1.var"));
    EXPECT_TRUE(is_exact_file_name(vars, "A.B.1.var#C.D.2.var"));  // across neighbouring entries
    EXPECT_FALSE(is_exact_file_name(vars, "B.1.var"));
    EXPECT_FALSE(is_exact_file_name(vars, "a.b.1.var"));
    EXPECT_TRUE(is_dependency_available(vars, "C.D.2"));
    EXPECT_TRUE(is_dependency_available(vars, "A.B."));
    EXPECT_FALSE(is_dependency_available(vars, "c.d.2"));
}

// The catalogue made the plain way, as lists and maps of texts: what each
// member of the record stands for.
struct PlainCatalogue {
    std::vector<std::string> var_path_list;
    OrderedMap<std::string> var_to_path_map;
    std::vector<std::string> var_list;
    std::string var_list_concatenated;
    OrderedMap<std::string> dotvar_to_relpath_map;
    OrderedMap<std::string> relpath_to_dotvar_map;
    std::vector<std::string> dotvar_list;
    std::string dotvar_list_concatenated;
    OrderedMap<VarVersion> varname_latest;
};

PlainCatalogue plain_catalogue(const std::string& root, const std::vector<std::string>& relpaths) {
    PlainCatalogue vars;
    for (const auto& relpath : relpaths) {
        vars.var_path_list.push_back(platform::join(root, relpath));
        vars.var_to_path_map.set(relpath, platform::join(root, relpath));
    }
    for (const auto& [relpath, path] : vars.var_to_path_map) vars.var_list.push_back(relpath);
    vars.var_list_concatenated = joined(vars.var_list);
    for (const auto& relpath : vars.var_list) {
        vars.dotvar_to_relpath_map.set(substr_after_last_slash(relpath), relpath);
        vars.relpath_to_dotvar_map.set(relpath, substr_after_last_slash(relpath));
    }
    for (const auto& [dotvar, relpath] : vars.dotvar_to_relpath_map) vars.dotvar_list.push_back(dotvar);
    vars.dotvar_list_concatenated = joined(vars.dotvar_list);
    for (const auto& dotvar : vars.dotvar_list) {
        VarParts parts = get_parts_from_var_str(dotvar);
        VarVersion* latest = vars.varname_latest.find(parts.varname);
        if (!latest) {
            vars.varname_latest.set(parts.varname, parts.version);
        } else if (parts.version > *latest) {
            *latest = parts.version;
        }
    }
    return vars;
}

// Relpaths in the shapes that the record's rules tell apart: one file name
// in several folders, a relpath given twice, both slashes, "#" in names and
// folders, versions of every kind (beyond a long long too).
std::vector<std::string> random_relpaths(std::mt19937& random) {
    const std::vector<std::string> folders = {
        "",       "",       "",    native("Sub\\"), native("Z\\"), native("A.B.1.var\\"), native("Deep\\er\\"),
        "Mixed/", "Back\\", "F#1/"};
    const std::vector<std::string> names = {"A.B", "A.B.C", "C.D", "Foo", "H#I", "X", "L.\xC3\xA9"};
    const std::vector<std::string> versions = {".1",
                                               ".3",
                                               ".007",
                                               ".7",
                                               ".latest",
                                               ".Latest",
                                               "",
                                               ".",
                                               ".x7",
                                               ".-2",
                                               ".1_0",
                                               ".999999999999999999",
                                               ".0000000000000000001",
                                               ".99999999999999999999",
                                               ".100000000000000000000",
                                               ".\xEF\xBC\x91\xEF\xBC\x92",
                                               ".9223372036854775807",
                                               ".9223372036854775808",
                                               ".-9223372036854775808",
                                               ".-9223372036854775809"};
    std::vector<std::string> relpaths(random() % 60);
    for (std::size_t i = 0; i < relpaths.size(); ++i) {
        if (i > 0 && random() % 8 == 0) {
            relpaths[i] = relpaths[random() % i];
            continue;
        }
        relpaths[i] = folders[random() % folders.size()] + names[random() % names.size()] +
                      versions[random() % versions.size()] + ".var";
    }
    return relpaths;
}

void expect_as_plain(const ScannedVars& vars, const PlainCatalogue& plain, std::mt19937& random,
                     const std::string& label, bool ask_exact_test = true) {
    EXPECT_EQ(strings_of(vars.var_path_list), plain.var_path_list) << label;
    EXPECT_EQ(vars.var_path_list.size(), plain.var_path_list.size()) << label;
    EXPECT_EQ(strings_of(vars.var_list), plain.var_list) << label;
    EXPECT_EQ(vars.var_list_concatenated, plain.var_list_concatenated) << label;
    EXPECT_EQ(strings_of(vars.dotvar_list), plain.dotvar_list) << label;
    EXPECT_EQ(vars.dotvar_list_concatenated(), plain.dotvar_list_concatenated) << label;

    const auto expect_same_map = [&](const auto& lean, const auto& model, const char* name, auto value_text) {
        ASSERT_EQ(lean.size(), model.size()) << label << ": " << name;
        auto entry = lean.begin();
        for (const auto& [key, value] : model) {
            const auto [lean_key, lean_value] = *entry;
            EXPECT_EQ(lean_key, key) << label << ": " << name;
            EXPECT_EQ(value_text(lean_value), value_text(value)) << label << ": " << name << " " << key;
            const auto found = lean.find(key);
            ASSERT_TRUE(found) << label << ": " << name << " " << key;
            EXPECT_EQ(value_text(*found), value_text(value)) << label << ": " << name << " " << key;
            EXPECT_TRUE(lean.contains(key)) << label << ": " << name << " " << key;
            // Keys one byte off, shorter and longer, are no keys unless the
            // plain map holds them.
            for (const std::string& near : {key.substr(1), key + "x", key.substr(0, key.size() - 1), "x" + key}) {
                EXPECT_EQ(lean.contains(near), model.contains(near)) << label << ": " << name << " " << near;
                EXPECT_EQ(lean.find(near).has_value(), model.contains(near)) << label << ": " << name << " " << near;
            }
            ++entry;
        }
        EXPECT_FALSE(lean.contains("")) << label << ": " << name;
    };
    const auto text = [](const auto& value) { return std::string(value); };
    expect_same_map(vars.var_to_path_map, plain.var_to_path_map, "var_to_path_map", text);
    expect_same_map(vars.dotvar_to_relpath_map, plain.dotvar_to_relpath_map, "dotvar_to_relpath_map", text);
    expect_same_map(vars.relpath_to_dotvar_map, plain.relpath_to_dotvar_map, "relpath_to_dotvar_map", text);
    expect_same_map(vars.varname_latest, plain.varname_latest, "varname_latest",
                    [](const VarVersion& version) { return version.to_decimal(); });

    if (!ask_exact_test) return;
    // The exact test: file names, runs of them across "#", pieces, nothing.
    std::vector<std::string> names{"", "#", "##", ".var"};
    for (std::size_t i = 0; i < plain.dotvar_list.size(); ++i) {
        const std::string& name = plain.dotvar_list[i];
        names.insert(names.end(), {name, name.substr(1), name + "#", "#" + name, name.substr(0, name.size() - 4)});
        if (i + 1 < plain.dotvar_list.size()) names.push_back(name + "#" + plain.dotvar_list[i + 1]);
        const auto hash = name.find('#');
        if (hash != std::string::npos) names.insert(names.end(), {name.substr(0, hash), name.substr(hash + 1)});
    }
    for (int i = 0; i < 20 && !plain.dotvar_list_concatenated.empty(); ++i) {
        const std::size_t start = random() % plain.dotvar_list_concatenated.size();
        names.push_back(plain.dotvar_list_concatenated.substr(start, random() % 30));
    }
    for (const auto& name : names) {
        const bool plain_answer = plain.dotvar_list_concatenated.find("#" + name + "#") != std::string::npos;
        EXPECT_EQ(is_exact_file_name(vars, name), plain_answer) << label << ": \"" << name << "\"";
    }
}

TEST(CatalogueFromRelpaths, AnswersAsItsPlainListsAndMaps) {
    std::mt19937 random(424242);
    const std::string root = native("C:\\VaM\\AddonPackages");
    for (int round = 0; round < 300; ++round) {
        const std::vector<std::string> relpaths = random_relpaths(random);
        std::string label = "round " + std::to_string(round) + ":";
        for (const auto& relpath : relpaths) label += " " + relpath;
        const ScannedVars vars = catalogue_from_relpaths(root, relpaths);
        expect_as_plain(vars, plain_catalogue(root, relpaths), random, label);
        if (HasFailure()) return;
    }
}

TEST(CatalogueFromRelpaths, ALargeCatalogueAnswersAsItsPlainListsAndMaps) {
    // Large enough that its tables are made on two threads; the same shapes,
    // under some thousands of package names.
    std::mt19937 random(99);
    std::vector<std::string> relpaths;
    while (relpaths.size() < 40000) {
        for (std::string relpath : random_relpaths(random)) {
            const std::size_t name = relpath.find_last_of("\\/") + 1;  // 0 without a folder
            relpaths.push_back(relpath.insert(name, "P" + std::to_string(random() % 4000)));
        }
    }
    const std::string root = native("C:\\VaM\\AddonPackages");
    expect_as_plain(catalogue_from_relpaths(root, relpaths), plain_catalogue(root, relpaths), random, "large", false);

    relpaths.push_back("Notes.txt");
    try {
        catalogue_from_relpaths(root, relpaths);
        ADD_FAILURE() << "Notes.txt was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ERROR: Invalid var string");
    }
}

TEST(FindVarPaths, AnswersAsThePlainListsAndMapsOfWhatItFound) {
    // The scan's own catalogue makes its tables at the first question.
    std::mt19937 random(77);
    for (int round = 0; round < 3; ++round) {
        TempDir tmp;
        const std::string addon = tmp / "AddonPackages";
        fixtures::make_dirs(addon);
        for (std::string relpath : random_relpaths(random)) {
            std::replace(relpath.begin(), relpath.end(), '\\', platform::sep);
            std::replace(relpath.begin(), relpath.end(), '/', platform::sep);
            try {
                fixtures::write_file(platform::join(addon, relpath));
            } catch (const std::exception&) {
                // A folder of that name, or a file where a folder goes: left out.
            }
        }
        const ScannedVars vars = scan(addon);
        const std::vector<std::string> relpaths = strings_of(vars.var_list);
        expect_as_plain(vars, plain_catalogue(addon, relpaths), random, "scan " + std::to_string(round));
    }
}

TEST(CatalogueFromRelpaths, ANameThatIsNoPackageNameFailsAsTheSplitDoes) {
    for (const std::vector<std::string>& relpaths : std::vector<std::vector<std::string>>{
             {"A.B.1.var", "Notes.txt"}, {"A.B.1.VAR"}, {native("Sub\\")}, {"A.B.1.var", "A.B.1.var.bak"}}) {
        try {
            catalogue_from_relpaths(native("C:\\VaM\\AddonPackages"), relpaths);
            ADD_FAILURE() << relpaths.back() << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "ERROR: Invalid var string") << relpaths.back();
        }
    }
}

TEST(CatalogueFromRelpaths, AnEmptyRecordAnswersAsEmpty) {
    const ScannedVars vars;
    EXPECT_TRUE(vars.var_path_list.empty() && vars.var_list.empty() && vars.var_to_path_map.empty() &&
                vars.dotvar_list.empty() && vars.dotvar_to_relpath_map.empty() && vars.relpath_to_dotvar_map.empty() &&
                vars.varname_latest.empty());
    EXPECT_EQ(vars.var_list_concatenated, "");
    EXPECT_EQ(vars.dotvar_list_concatenated(), "");
    EXPECT_FALSE(vars.var_to_path_map.find("A.B.1.var"));
    EXPECT_FALSE(vars.dotvar_to_relpath_map.find("A.B.1.var"));
    EXPECT_FALSE(vars.varname_latest.find("A.B"));
    EXPECT_FALSE(is_exact_file_name(vars, "A.B.1.var"));
    EXPECT_FALSE(is_exact_file_name(vars, ""));
    EXPECT_TRUE(is_dependency_available(vars, ""));
    EXPECT_FALSE(is_dependency_available(vars, "A.B."));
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
