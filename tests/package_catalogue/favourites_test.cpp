#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "command_entry/config.hpp"
#include "command_entry/options.hpp"
#include "fixtures/capabilities.hpp"
#include "fixtures/fixtures.hpp"
#include "package_catalogue/catalogue.hpp"
#include "package_catalogue/favourites.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "run_frame/constants.hpp"
#include "run_frame/logger.hpp"

using namespace fixtures;
using package_catalogue::DesiredFiles;
using package_catalogue::ScannedVars;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;
using Members = std::vector<std::pair<std::string, std::string>>;

namespace {

// Counts matches that do not overlap, going on behind each hit. `part` must not be empty, or the
// search would stay at one position.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size())) ++count;
    return count;
}

// A main installation on disk with a hand-made catalogue of its packages and
// a log that writes every record to a file of its own.
class Favourites : public ::testing::Test {
protected:
    Favourites()
        : vam(make_installation(tmp / "VaM")),
          log_path(tmp / "log.txt"),
          logger(log_path, run_frame::LOGGING_LEVEL_INFO, err) {
        config.vam_path = vam;
        config.addon_packages_path = platform::join(vam, "AddonPackages");
        config.addon_packages_file_prefs_path = platform::join(vam, "AddonPackagesFilePrefs");
    }

    // A package at `relpath` (backslashes) below AddonPackages, entered in the
    // catalogue as the scan would enter it. Returns its var_relpath.
    std::string add_package(const std::string& relpath, const Members& members = {{"meta.json", "{}"}}) {
        const std::string rel = native(relpath);
        const std::string path = platform::join(config.addon_packages_path, rel);
        write_var(path, members);
        catalogue(rel, path);
        return rel;
    }
    std::string add_scene_holder(const std::string& relpath) {
        return add_package(relpath, {{"meta.json", "{}"}, {"Saves/scene/a.json", "{}"}});
    }
    // A file at `relpath` that is no ZIP archive.
    std::string add_damaged(const std::string& relpath) {
        const std::string rel = native(relpath);
        const std::string path = platform::join(config.addon_packages_path, rel);
        write_file(path, "this is not a zip archive");
        catalogue(rel, path);
        return rel;
    }
    // The catalogue made again with one more package, as the scan would make
    // it; the package lies at `path`.
    void catalogue(const std::string& rel, const std::string& path) {
        ASSERT_EQ(path, platform::join(config.addon_packages_path, rel));
        relpaths.push_back(rel);
        orig_vars = package_catalogue::catalogue_from_relpaths(config.addon_packages_path, relpaths);
    }
    void marker(const std::string& relpath) {
        write_file(platform::join(config.addon_packages_file_prefs_path, native(relpath)));
    }

    std::vector<std::string> pick(const std::vector<std::string>& favourites, long long n) {
        run_frame::CliArgs args;
        args.n_random_favs = n;
        return package_catalogue::get_random_scenes_subset(favourites, args, orig_vars, logger, std::nullopt);
    }
    DesiredFiles gather(bool include_favorites = true, long long n = 0) {
        run_frame::CliArgs args;
        args.include_favorites = include_favorites;
        args.n_random_favs = n;
        return package_catalogue::find_desired_files(config, args, orig_vars, logger, std::nullopt);
    }
    std::string log_text() {
        logger.flush();
        return platform::exists(log_path) ? read_file(log_path) : std::string();
    }

    TempDir tmp;
    std::string vam;
    std::string log_path;
    std::ostringstream err;
    run_frame::TruncatingLogger logger;
    run_frame::Config config;
    std::vector<std::string> relpaths;
    ScannedVars orig_vars;
};

}  // namespace

TEST_F(Favourites, WithoutIncludeFavoritesTheRecordIsEmpty) {
    add_scene_holder("A.B.1.var");
    marker("A.B.1\\x.fav");
    const DesiredFiles files = gather(false, 1);
    EXPECT_THAT(files.fav_files, IsEmpty());
    EXPECT_THAT(files.default_plugins_files, IsEmpty());
    for (const auto* map :
         {&files.saves_paths, &files.saves_fav_paths, &files.appearances_paths, &files.appearances_fav_paths}) {
        EXPECT_EQ(*map, json::object());
    }
    EXPECT_EQ(log_text(), "");
}

TEST_F(Favourites, MarkersNameTheirPackageFolder) {
    const std::string ab = add_package("A.B.1.var");
    add_package("C.D.1.var");
    add_package("E.F.1.var");
    const std::string gh = add_package("G.H.1.var");
    add_package("I.J.1.var");
    const std::string kl = add_package("Sub\\Deeper\\K.L.1.var");
    // Exists only to be matched by the marker y.fav further down, which lies in no package folder
    // and so gives the name y.fav.var.
    const std::string top = add_package("y.fav.var");

    // Many markers at any depth below one package folder: one favourite.
    marker("A.B.1\\Saves\\scene\\s.fav");
    marker("A.B.1\\Custom\\x.fav");
    marker("A.B.1\\y.fav");
    // Upper-case suffix, and a folder named like a marker: no favourite.
    marker("C.D.1\\x.FAV");
    // The folder has the marker's suffix, but the only file in it is notes.txt, so nothing here
    // marks E.F.1.
    make_dirs(platform::join(config.addon_packages_file_prefs_path, native("E.F.1\\folder.fav")));
    marker("E.F.1\\folder.fav\\notes.txt");
    // A file named just ".fav" is a marker.
    marker("G.H.1\\.fav");
    // Letter case differs from the package file's name: dropped.
    marker("i.j.1\\x.fav");
    // No package file for this folder: dropped.
    marker("Unknown.Pkg.1\\x.fav");
    // A package in a sub-folder of AddonPackages is reported by its var_relpath.
    marker("K.L.1\\x.fav");
    // Markers directly in the preferences folder name "<marker>.var".
    marker("y.fav");
    // Leads to z.fav.var, for which there is no package, so it is dropped.
    marker("z.fav");

    // Markers without a matching package are dropped silently: the log stays empty.
    EXPECT_THAT(gather().fav_files, UnorderedElementsAre(ab, gh, kl, top));
    EXPECT_EQ(log_text(), "");
}

TEST_F(Favourites, OfTwoPackagesWithOneFileNameTheCatalogueChooses) {
    add_package("One\\A.B.1.var");
    const std::string second = add_package("Two\\A.B.1.var");  // the catalogue keeps the last
    marker("A.B.1\\x.fav");
    // The marker names only A.B.1, which fits both packages. The lookup by file name holds one
    // relpath, so one favourite comes back and not two.
    EXPECT_THAT(gather().fav_files, ElementsAre(second));
}

TEST_F(Favourites, LinksAndJunctionsToFoldersAreNotWalked) {
    SKIP_WITHOUT_JUNCTIONS();
    add_package("A.B.1.var");
    add_package("C.D.1.var");
    const std::string outside = tmp / "Elsewhere";
    write_file(platform::join(outside, "x.fav"));
    platform::make_junction(outside, platform::join(config.addon_packages_file_prefs_path, "A.B.1"));
    make_dirs(platform::join(config.addon_packages_file_prefs_path, "C.D.1"));
    platform::make_junction(outside, platform::join(config.addon_packages_file_prefs_path, native("C.D.1\\Inner")));
    EXPECT_THAT(gather().fav_files, IsEmpty());
    EXPECT_EQ(log_text(), "");
}

TEST_F(Favourites, MissingOrUnlistablePreferencesFolderGivesNothing) {
    add_scene_holder("A.B.1.var");
    platform::remove_tree(config.addon_packages_file_prefs_path);
    EXPECT_THAT(gather().fav_files, IsEmpty());
    // Asking for a pick from an empty list must not fail or log anything either.
    EXPECT_THAT(gather(true, 3).fav_files, IsEmpty());
    // A file where the folder should be cannot be listed either.
    write_file(config.addon_packages_file_prefs_path, "not a folder");
    EXPECT_THAT(gather().fav_files, IsEmpty());
    EXPECT_EQ(log_text(), "");
}

TEST_F(Favourites, GatheringNarrowsToAPickWhenAsked) {
    const std::string a = add_scene_holder("A.B.1.var");
    const std::string b = add_scene_holder("Sub\\C.D.1.var");
    const std::string plain = add_package("E.F.1.var");
    for (const char* folder : {"A.B.1", "C.D.1", "E.F.1"}) marker(std::string(folder) + "\\x.fav");

    // Five are wanted and three are marked, but the pick drops E.F.1.var because it has no scene.
    EXPECT_THAT(gather(true, 5).fav_files, UnorderedElementsAre(a, b));
    const std::vector<std::string> one = gather(true, 1).fav_files;
    ASSERT_EQ(one.size(), 1u);
    EXPECT_THAT(one[0], ::testing::AnyOf(a, b));
    // Zero skips the pick altogether, so the package without a scene is back in the list.
    EXPECT_THAT(gather(true, 0).fav_files, UnorderedElementsAre(a, b, plain));
    EXPECT_EQ(log_text(), "");
}

TEST_F(Favourites, SceneMembersAreRecognisedByTheirPrefix) {
    struct Case {
        std::string name;
        Members members;
        bool scene;
    };
    // A member counts if its name starts with Saves/scene/, ignoring letter case and taking
    // backslashes as slashes. A bare folder entry is enough. "Saves/scenes/" and "Saves/scene"
    // fail for want of the slash right after "scene", and "Custom/Saves/scene/" fails because the
    // prefix is not at the start.
    const std::vector<Case> cases = {
        {"Plain.1.var", {{"meta.json", "{}"}}, false},
        {"Scene.1.var", {{"Saves/scene/a.json", "{}"}}, true},
        {"Upper.1.var", {{"SAVES/SCENE/a.json", "{}"}}, true},
        {"FolderOnly.1.var", {{"Saves/scene/", ""}}, true},
        {"Backslash.1.var", {{"Saves\\scene\\a.json", "{}"}}, true},
        {"Scenes.1.var", {{"Saves/scenes/a.json", "{}"}}, false},
        {"Nested.1.var", {{"Custom/Saves/scene/a.json", "{}"}}, false},
        {"NoSlash.1.var", {{"Saves/scene", "{}"}}, false},
        {"Elsewhere.1.var", {{"Custom/a.json", "{}"}, {"Saves/person/a.json", "{}"}}, false},
    };
    std::vector<std::string> all;
    std::set<std::string> expected;
    for (const Case& c : cases) {
        all.push_back(add_package(c.name, c.members));
        if (c.scene) expected.insert(all.back());
    }
    // 100 is more than the nine packages, so each is examined and chance has no part in the
    // result.
    const std::vector<std::string> picked = pick(all, 100);
    EXPECT_EQ(std::set<std::string>(picked.begin(), picked.end()), expected);
    // The set above would hide a favourite listed twice; comparing the sizes does not.
    EXPECT_EQ(picked.size(), expected.size());
    EXPECT_EQ(log_text(), "");
}

TEST_F(Favourites, PickHoldsAtMostNFavouritesWithScenes) {
    std::vector<std::string> holders;
    for (int i = 0; i < 4; ++i) holders.push_back(add_scene_holder("Holder." + std::to_string(i) + ".var"));
    std::vector<std::string> all = holders;
    all.push_back(add_package("Plain.1.var"));

    for (long long n : {1, 2, 3}) {
        const std::vector<std::string> picked = pick(all, n);
        EXPECT_EQ(picked.size(), static_cast<std::size_t>(n));
        // The package without a scene must not fill a place, even when the shuffle puts it early.
        for (const std::string& favourite : picked) EXPECT_THAT(holders, ::testing::Contains(favourite));
    }
    // More wanted than there are holders: every holder, each once.
    EXPECT_THAT(pick(all, 9), UnorderedElementsAreArray(holders));
    EXPECT_THAT(all.size(), 5u);  // the input is left unchanged
}

TEST_F(Favourites, OnlyOneOfFiveHoldsASceneAndNIsTwo) {
    std::vector<std::string> all{add_package("A.1.var"), add_package("B.1.var"),
                                 add_package("C.1.var", {{"Saves/Scene/a.json", "{}"}}), add_damaged("D.1.var"),
                                 add_damaged("E.1.var")};
    EXPECT_THAT(pick(all, 2), ElementsAre(all[2]));
    // Every favourite was examined: both damaged ones left a record.
    const std::string log = log_text();
    EXPECT_EQ(count_of(log, "Error when opening " + all[3] + " finding scenes: "), 1u);
    EXPECT_EQ(count_of(log, "Error when opening " + all[4] + " finding scenes: "), 1u);
}

TEST_F(Favourites, DamagedFavouriteIsLoggedAndThePickGoesOn) {
    // With n = 1 the pick stops at the holder; the damaged favourite is opened
    // only when the shuffle puts it first, and the pick still finds the holder.
    const std::string damaged = add_damaged("Damaged.1.var");
    const std::string holder = add_scene_holder("Holder.1.var");
    const std::string record = "ERROR - Error when opening " + damaged + " finding scenes: ";
    constexpr int kTries = 40;
    for (int i = 0; i < kTries; ++i) EXPECT_THAT(pick({damaged, holder}, 1), ElementsAre(holder));
    const std::string log = log_text();
    const std::size_t errors = count_of(log, record);
    // The log covers all 40 picks. With a fair shuffle the damaged favourite comes first in none
    // or in all of them with a chance of 2 in 2^40, so both bounds hold in practice.
    EXPECT_GT(errors, 0u);
    EXPECT_LT(errors, static_cast<std::size_t>(kTries));
    // Written from inside the handler: the trace follows the record.
    EXPECT_NE(log.find(" [Traceback] "), std::string::npos);
}

TEST_F(Favourites, UnexaminableFavouritesAreRecordedAndSkipped) {
    const std::string nested = add_scene_holder("Sub\\A.B.1.var");
    const std::string missing = add_scene_holder("Gone.1.var");
    // Removed after it was catalogued, so the path is still known and the failure comes from
    // opening the file.
    platform::remove_file(platform::join(config.addon_packages_path, missing));
    // Named by its file name instead of its var_relpath, and a file that is gone.
    EXPECT_THAT(pick({"A.B.1.var", missing}, 5), IsEmpty());
    const std::string log = log_text();
    EXPECT_EQ(count_of(log, "Error when opening A.B.1.var finding scenes: "), 1u);
    EXPECT_EQ(count_of(log, "Error when opening " + missing + " finding scenes: "), 1u);
    // The same package is accepted under its var_relpath, so the failure above was due to the name
    // and not to the file.
    EXPECT_THAT(pick({nested}, 5), ElementsAre(nested));
}

TEST_F(Favourites, ZeroOrNegativeNStopsAfterTheFirstFavourite) {
    const std::vector<std::string> damaged{add_damaged("D.1.var"), add_damaged("D.2.var"), add_damaged("D.3.var")};
    // The limit is checked after a favourite has been examined, so each call opens exactly one.
    // Three calls give three records; without any limit there would be nine, and with an early
    // return none.
    for (long long n : {-1LL, 0LL, -7LL}) EXPECT_THAT(pick(damaged, n), IsEmpty());
    EXPECT_EQ(count_of(log_text(), "Error when opening "), 3u);  // one favourite opened per pick

    const std::string holder = add_scene_holder("H.1.var");
    const std::string plain = add_package("P.1.var");
    for (int i = 0; i < 10; ++i) {
        const std::vector<std::string> picked = pick({holder, plain}, -2);
        // The outcome depends on the shuffle: if the holder comes first it is picked in spite of
        // the negative n, and if the plain package comes first the pick ends empty.
        EXPECT_TRUE(picked.empty() || picked == std::vector<std::string>{holder});
    }
}

TEST_F(Favourites, AFavouriteGivenTwiceIsExaminedTwiceAndListedOnce) {
    const std::string holder = add_scene_holder("H.1.var");
    // Both entries are examined, but the result keeps a name once.
    EXPECT_THAT(pick({holder, holder}, 5), ElementsAre(holder));
    const std::string damaged = add_damaged("D.1.var");
    EXPECT_THAT(pick({damaged, damaged}, 5), IsEmpty());
    // Two records for one name show that duplicates are not removed before the packages are
    // opened.
    EXPECT_EQ(count_of(log_text(), "Error when opening " + damaged + " finding scenes: "), 2u);
}

TEST_F(Favourites, EmptyInputGivesAnEmptyPick) {
    EXPECT_THAT(pick({}, 3), IsEmpty());
    EXPECT_THAT(pick({}, -1), IsEmpty());
    EXPECT_EQ(log_text(), "");
}

TEST_F(Favourites, TheShuffleIsNotFixed) {
    std::vector<std::string> holders;
    for (int i = 0; i < 5; ++i) holders.push_back(add_scene_holder("Holder." + std::to_string(i) + ".var"));
    std::set<std::string> seen;
    for (int i = 0; i < 60; ++i) {
        // Each candidate holds a scene and n is 1, so the pick is whichever the shuffle puts
        // first.
        const std::vector<std::string> picked = pick(holders, 1);
        ASSERT_EQ(picked.size(), 1u);
        seen.insert(picked[0]);
    }
    // A fixed order would give the same favourite every time; a fair shuffle
    // gives one favourite 60 times with a chance of 5 in 5^60.
    EXPECT_GT(seen.size(), 1u);
}
