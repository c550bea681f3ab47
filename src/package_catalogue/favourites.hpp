// The user's favourite packages and the random pick of favourites with scenes.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_entry/config.hpp"
#include "command_entry/logger.hpp"
#include "command_entry/options.hpp"
#include "package_catalogue/catalogue.hpp"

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

DesiredFiles find_desired_files(const command_entry::Config& config,
                                const command_entry::CliArgs& cli_args,
                                const ScannedVars& orig_vars,
                                command_entry::TruncatingLogger& logger);

std::vector<std::string> get_random_scenes_subset(const std::vector<std::string>& fav_files_in,
                                                  const command_entry::CliArgs& cli_args,
                                                  const ScannedVars& orig_vars,
                                                  command_entry::TruncatingLogger& logger);

}  // namespace package_catalogue
