// Small helpers for the package catalogue's tests.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "package_catalogue/catalogue.hpp"
#include "run_frame/records.hpp"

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

// A catalogue that holds only these joined texts, as if made from them.
inline package_catalogue::ScannedVars with_joined_texts(std::string var_list, std::string dotvar_list) {
    package_catalogue::ScannedVars vars;
    vars.var_list_concatenated = std::move(var_list);
    vars.dotvar_list_concatenated = std::move(dotvar_list);
    vars.search_index = std::make_shared<const package_catalogue::SearchIndex>(vars.var_list_concatenated,
                                                                               vars.dotvar_list_concatenated);
    return vars;
}

template <typename Value>
std::vector<std::string> keys_of(const package_catalogue::OrderedMap<Value>& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) keys.push_back(key);
    return keys;
}

}  // namespace catalogue_tests
