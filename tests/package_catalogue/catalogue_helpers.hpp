// Small helpers for the package catalogue's tests.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package_catalogue/catalogue.hpp"
#include "package_catalogue/search_index.hpp"
#include "run_frame/records.hpp"

namespace catalogue_tests {

// A configuration whose AddonPackages is `addon_packages_path`.
inline run_frame::Config config_for(const std::string& addon_packages_path) {
    run_frame::Config config;
    config.addon_packages_path = addon_packages_path;
    return config;
}

// Walks the real folder, so files must be written before the call; later changes need another
// scan.
inline package_catalogue::ScannedVars scan(const std::string& addon_packages_path) {
    return package_catalogue::find_var_paths(config_for(addon_packages_path));
}

// Two joined texts of any shape, set by hand, each with the index that the
// catalogue searches its own texts with. The two searches below answer from
// those indexes as the catalogue's do for a name the text must settle.
struct JoinedTexts {
    struct Texts {
        Texts(std::string var_list_text, std::string dotvar_list_text)
            : var_list(std::move(var_list_text)),
              dotvar_list(std::move(dotvar_list_text)),
              var_list_index(var_list),
              dotvar_list_index(dotvar_list) {}
        const std::string var_list;
        const std::string dotvar_list;
        const package_catalogue::SearchIndex var_list_index;
        const package_catalogue::SearchIndex dotvar_list_index;
    };
    std::shared_ptr<const Texts> texts;
    std::string_view var_list_concatenated;
    std::vector<std::string> dotvar_list;  // no entries: the texts are not made of any
    std::string_view dotvar_list_concatenated() const { return texts->dotvar_list; }
};

inline JoinedTexts with_joined_texts(std::string var_list, std::string dotvar_list) {
    JoinedTexts joined;
    joined.texts = std::make_shared<const JoinedTexts::Texts>(std::move(var_list), std::move(dotvar_list));
    joined.var_list_concatenated = joined.texts->var_list;
    return joined;
}

inline bool is_exact_file_name(const JoinedTexts& joined, std::string_view dotvar) {
    return joined.texts->dotvar_list_index.contains_between_hashes(dotvar);
}
inline bool is_dependency_available(const JoinedTexts& joined, std::string_view expression) {
    return joined.texts->var_list_index.contains(expression);
}

// The entries of one of the catalogue's lists, as texts.
template <typename List>
std::vector<std::string> strings_of(const List& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) out.emplace_back(entry);
    return out;
}

// The keys of one of the catalogue's maps, in its order.
template <typename Map>
std::vector<std::string> keys_of(const Map& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) keys.emplace_back(key);
    return keys;
}

}  // namespace catalogue_tests
