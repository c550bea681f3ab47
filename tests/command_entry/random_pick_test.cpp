// The random pick of favourites with a seed from the run's environment, in
// both commands that pick: the same seed makes the same pick, and the seed
// decides which.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fixtures/capabilities.hpp"
#include "fixtures/fixtures.hpp"
#include "platform/paths.hpp"

using namespace fixtures;
using ::testing::IsSubsetOf;

namespace {

// Twelve favourites that hold a scene, of which the pick keeps three.
struct PickRun {
    TempDir tmp;
    std::string vam;
    std::vector<std::string> favourites;

    PickRun() : vam(make_installation(tmp / "VaM")) {
        drop_default_folders_without_junctions(vam);
        for (int i = 0; i < 12; ++i) {
            const std::string name = "Fav.Scene" + std::to_string(i) + ".1";
            write_package(platform::join(vam, "AddonPackages", name + ".var"), {}, {{"Saves/scene/s.json", "{}"}});
            write_file(platform::join(vam, "AddonPackagesFilePrefs", name, "x.fav"));
            favourites.push_back(name + ".var");
        }
    }

    // What one run of `command` picks, sorted: get-var-list reports the
    // favourites, create-thin places them (they have no dependencies).
    std::vector<std::string> pick(const std::string& command, std::optional<std::uint64_t> seed) const {
        json payload = {{"n_random_favs", 3}};
        std::vector<std::string> args{"--vam-path", vam, "--cli-mode", command, "--payload-path", tmp / "payload.json"};
        if (command == "get-var-list") {
            args.push_back("--include-favorites");
        } else {
            payload["favorites_var"] = favourites;
            // Copies: the markers' folder would need a junction, which Wine cannot make.
            args.insert(args.end(), {"--vam-thin-path", tmp / "VaM_thin", "--copy-files"});
        }
        write_file(tmp / "payload.json", payload.dump());
        RunOptions options;
        options.random_seed = seed;
        const RunOutput output = run_cli(args, options);
        const json result = output.result();
        EXPECT_EQ(result["success"], true) << command << ": " << output.out << output.err;
        if (result["success"] != true) return {};
        const json& picked = command == "get-var-list" ? result["data"]["favorites"] : result["data"]["all_vars"];
        auto names = picked.get<std::vector<std::string>>();
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace

TEST(RandomPick, TheSameSeedMakesTheSamePickAndTheSeedDecidesIt) {
    for (const std::string command : {"get-var-list", "create-thin"}) {
        const PickRun s;
        std::set<std::vector<std::string>> picks;
        for (const std::uint64_t seed : {0u, 1u, 2u, 3u, 4u, 5u}) {
            const std::vector<std::string> first = s.pick(command, seed);
            EXPECT_EQ(first.size(), 3u) << command << " with seed " << seed;
            EXPECT_THAT(first, IsSubsetOf(s.favourites)) << command;
            EXPECT_EQ(s.pick(command, seed), first) << command << " with seed " << seed;
            picks.insert(first);
        }
        // A seed that did not reach the shuffle would leave one pick for
        // every seed, or a fresh one for every run.
        EXPECT_GT(picks.size(), 1u) << command;
    }
}
