#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "platform/fs.hpp"

using namespace fixtures;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

namespace {

const std::vector<std::string> kDataKeys = {"user",
                                            "favorites",
                                            "user_default_plugins",
                                            "saves_paths",
                                            "saves_fav_paths",
                                            "appearances_paths",
                                            "appearances_fav_paths",
                                            "all_vars"};

// An installation with a log folder beside it and helpers for packages and
// favourite markers.
class GetVarList : public ::testing::Test {
protected:
    GetVarList() : vam(make_installation(tmp / "VaM")), drive(tmp / "Drive") {
        make_dirs(platform::join(drive, "VaM_Palimor_logs"));
    }

    // A scene is an entry below Saves/scene inside the package. With scene false the package can
    // still be a favourite, but the random choice passes over it.
    void package(const std::string& relpath, bool scene) {
        std::vector<std::pair<std::string, std::string>> extra;
        if (scene) extra.push_back({"Saves/scene/a.json", "{}"});
        write_package(platform::join(vam, "AddonPackages", native(relpath)), {}, extra);
    }
    // The marker folder carries the package name without .var and without any subfolder, so
    // Sub\\C.D.1.var is marked through C.D.1. The package need not exist.
    void favourite(const std::string& package_folder) {
        write_file(platform::join(vam, "AddonPackagesFilePrefs", package_folder, "x.fav"));
    }
    std::string payload(const json& content) {
        const std::string path = tmp / "payload.json";
        write_file(path, content.dump());
        return path;
    }
    // No logging level is set here, so a test that reads the log has to pass one itself.
    RunOutput run(std::vector<std::string> extra) {
        std::vector<std::string> args{"--vam-path", vam, "--cli-mode", "get-var-list"};
        args.insert(args.end(), extra.begin(), extra.end());
        RunOptions options;
        options.system_drive_root = drive;
        return run_cli(args, options);
    }
    // A missing log reads as an empty text, which the test for runs without a level relies on.
    std::string log_text() const {
        const std::string path = platform::join(drive, "VaM_Palimor_logs", "VaM_Palimor_10.0.0_log_B.txt");
        return platform::exists(path) ? read_file(path) : std::string();
    }
    static std::vector<std::string> keys_of(const json& object) {
        std::vector<std::string> keys;
        for (const auto& item : object.items()) keys.push_back(item.key());
        return keys;
    }

    // Must stay declared before vam and drive, because the constructor derives both from it and
    // members are initialised in this order.
    TempDir tmp;
    std::string vam;
    std::string drive;
};

}  // namespace

// A package with a scene, a marker and a count are all in place, yet without --include-favorites
// none of them may show in the data.
TEST_F(GetVarList, WithoutIncludeFavoritesTheDataHoldsEightEmptyKeys) {
    package("A.B.1.var", true);
    favourite("A.B.1");
    const RunOutput output = run({"--payload-path", payload({{"n_random_favs", 1}})});
    EXPECT_EQ(output.status, 0) << output.err;
    EXPECT_EQ(output.out,
              "{\"success\":true,\"data\":{\"user\":\"\",\"favorites\":[],\"user_default_plugins\":[],"
              "\"saves_paths\":{},\"saves_fav_paths\":{},\"appearances_paths\":{},\"appearances_fav_paths\":{},"
              "\"all_vars\":{}},\"error\":false}\n");
}

// Needs the catalogue scan of AddonPackages.
TEST_F(GetVarList, ReportsFavouritesFoundOnDiskByTheirRelpath) {
    package("A.B.1.var", false);
    package("Sub\\C.D.1.var", false);
    package("E.F.1.var", false);
    favourite("A.B.1");
    favourite("C.D.1");
    // A marker without a package: it must not appear among the favourites, which list what is
    // really on disk.
    favourite("Missing.Pkg.1");
    const json result = run({"--include-favorites"}).result();
    ASSERT_EQ(result["success"], true) << result.dump();
    EXPECT_EQ(keys_of(result["data"]), kDataKeys);
    EXPECT_THAT(result["data"]["favorites"].get<std::vector<std::string>>(),
                UnorderedElementsAre("A.B.1.var", native("Sub\\C.D.1.var")));
}

// Needs the catalogue scan of AddonPackages.
TEST_F(GetVarList, PayloadCountNarrowsToFavouritesWithScenes) {
    // The choice is random, so the test checks the size and the membership instead of exact names:
    // 2 out of the 3 packages with scenes.
    const std::vector<std::string> holders{"H.A.1.var", "H.B.1.var", "H.C.1.var"};
    for (const std::string& holder : holders) package(holder, true);
    package("Plain.A.1.var", false);
    // Plain.A.1 is a favourite too but has no scene, so finding it in the result would mean that
    // the filter failed.
    for (const char* folder : {"H.A.1", "H.B.1", "H.C.1", "Plain.A.1"}) favourite(folder);

    const json result = run({"--include-favorites", "--payload-path", payload({{"n_random_favs", 2}})}).result();
    ASSERT_EQ(result["success"], true) << result.dump();
    const auto favourites = result["data"]["favorites"].get<std::vector<std::string>>();
    EXPECT_EQ(favourites.size(), 2u);
    for (const std::string& f : favourites) EXPECT_THAT(holders, Contains(f));
    EXPECT_EQ(keys_of(result["data"]), kDataKeys);
}

// Needs the catalogue scan of AddonPackages.
TEST_F(GetVarList, LogsItsSummaryWhenALevelIsGiven) {
    package("A.B.1.var", false);
    favourite("A.B.1");
    const json result = run({"--include-favorites", "--logging-level", "INFO"}).result();
    ASSERT_EQ(result["success"], true) << result.dump();
    const std::string log = log_text();
    // The summary counts 0 vars although a package is installed, because this run asks for the
    // favourites and not for the list of vars.
    const std::vector<std::string> records = {
        "INFO - Command: Get var list\n",
        "INFO - User: \n",
        "INFO - User favorites (1): [\"A.B.1.var\"]\n",
        "INFO - User default plugins (0): []\n",
        "INFO - User saves (0): {}\n",
        "INFO - User appearances (0): {}\n",
        "INFO - User vars (0): {}\n",
    };
    // Each search starts behind the previous match, so a record that is present but too early
    // counts as missing. This checks the order as well as the presence.
    std::size_t from = 0;
    for (const std::string& record : records) {
        const auto at = log.find(record, from);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << record << "\nlog:\n" << log;
        from = at + record.size();
    }
}

// The fixture has created the log folder, so an empty log here is due to the missing level and not
// to a failed write.
TEST_F(GetVarList, WritesNoLogWithoutALevel) {
    favourite("A.B.1");
    const json result = run({"--include-favorites"}).result();
    EXPECT_EQ(result["success"], true) << result.dump();
    EXPECT_EQ(log_text(), "");
}

// Needs the catalogue scan of AddonPackages.
TEST_F(GetVarList, DamagedFavouriteIsAnErrorRecordAndTheCommandSucceeds) {
    // The file has the name of a package but cannot be opened as an archive. The count in the
    // payload makes the command look inside it for scenes, and that is where the error arises.
    write_file(platform::join(vam, "AddonPackages", "Broken.A.1.var"), "not a zip archive");
    favourite("Broken.A.1");
    const json result =
        run({"--include-favorites", "--logging-level", "ERROR", "--payload-path", payload({{"n_random_favs", 1}})})
            .result();
    EXPECT_EQ(result["success"], true) << result.dump();
    // The damaged package was the sole favourite, so after it is dropped the list is empty rather
    // than absent.
    EXPECT_EQ(result["data"]["favorites"], json::array());
    const std::string log = log_text();
    EXPECT_THAT(log, HasSubstr("ERROR - Error when opening Broken.A.1.var finding scenes: "));
    EXPECT_THAT(log, HasSubstr(" [Traceback] "));
    EXPECT_THAT(log, Not(HasSubstr("User favorites")));  // info records stay out at ERROR
}
