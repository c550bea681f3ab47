// Small helpers for the package catalogue's tests.
#pragma once

#include <string>
#include <vector>

#include "command_entry/config.hpp"
#include "package_catalogue/catalogue.hpp"

namespace catalogue_tests {

// A configuration whose AddonPackages is `addon_packages_path`.
inline run_frame::Config config_for(const std::string& addon_packages_path) {
    run_frame::Config config;
    config.addon_packages_path = addon_packages_path;
    return config;
}

inline package_catalogue::ScannedVars scan(const std::string& addon_packages_path) {
    return package_catalogue::find_var_paths(config_for(addon_packages_path));
}

template <typename Value>
std::vector<std::string> keys_of(const package_catalogue::OrderedMap<Value>& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) keys.push_back(key);
    return keys;
}

}  // namespace catalogue_tests
