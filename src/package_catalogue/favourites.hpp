// The user's favourite packages and the random pick of favourites with scenes.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "package_catalogue/catalogue.hpp"
#include "run_frame/logger.hpp"
#include "run_frame/records.hpp"

namespace package_catalogue {

struct DesiredFiles {
    // var_relpath of each favourite (after a pick: the pick's result).
    std::vector<std::string> fav_files;
    std::set<std::string> default_plugins_files;
    nlohmann::ordered_json saves_paths = nlohmann::ordered_json::object();
    nlohmann::ordered_json saves_fav_paths = nlohmann::ordered_json::object();
    nlohmann::ordered_json appearances_paths = nlohmann::ordered_json::object();
    nlohmann::ordered_json appearances_fav_paths = nlohmann::ordered_json::object();
};

// The favourites that the ".fav" markers below the preferences folder name and
// the catalogue holds, as var_relpath; only with cli_args.include_favorites, and
// narrowed by get_random_scenes_subset when cli_args.n_random_favs is not zero.
// Errors while gathering are logged and the record is returned as it stands.
DesiredFiles find_desired_files(const run_frame::Config& config, const run_frame::CliArgs& cli_args,
                                const ScannedVars& orig_vars, run_frame::TruncatingLogger& logger,
                                std::optional<std::uint64_t> random_seed);

// At most cli_args.n_random_favs favourites (after the first one examined when
// it is zero or less) that hold a member below "Saves/scene/", taken in a fresh
// random order (or, with `random_seed`, in the order that seed gives); each
// once, in no defined order. A favourite that cannot be opened is logged and
// skipped.
std::vector<std::string> get_random_scenes_subset(const std::vector<std::string>& fav_files_in,
                                                  const run_frame::CliArgs& cli_args, const ScannedVars& orig_vars,
                                                  run_frame::TruncatingLogger& logger,
                                                  std::optional<std::uint64_t> random_seed);
// The same for the payload's favourites as sent: a value that is no text
// names no package, so it is logged and skipped like any other such favourite.
std::vector<std::string> get_random_scenes_subset(const std::vector<run_frame::json>& fav_files_in,
                                                  const run_frame::CliArgs& cli_args, const ScannedVars& orig_vars,
                                                  run_frame::TruncatingLogger& logger,
                                                  std::optional<std::uint64_t> random_seed);

}  // namespace package_catalogue
