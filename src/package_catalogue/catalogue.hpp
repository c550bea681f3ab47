// The catalogue of the main installation's packages, scanned once per run.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "package_catalogue/ordered_map.hpp"
#include "package_catalogue/search_index.hpp"
#include "package_catalogue/var_names.hpp"
#include "run_frame/records.hpp"

namespace package_catalogue {

class SearchIndex;

struct ScannedVars {
    std::vector<std::string> var_path_list;
    OrderedMap<std::string> var_to_path_map;        // var_relpath -> var_path
    std::vector<std::string> var_list;              // every var_relpath, scan order
    std::string var_list_concatenated;              // "#a#b#"
    OrderedMap<std::string> dotvar_to_relpath_map;  // file name -> var_relpath (last)
    OrderedMap<std::string> relpath_to_dotvar_map;
    std::vector<std::string> dotvar_list;
    std::string dotvar_list_concatenated;
    OrderedMap<VarVersion> varname_latest;

    // The indexes behind the two membership tests below, made with the
    // catalogue from its joined texts; the catalogue is not changed after.
    std::shared_ptr<const SearchIndex> search_index;
};

// Scans config.addon_packages_path for *.var files. Errors rise to the caller;
// a folder that cannot be listed contributes nothing, and so does the root
// unless `root_must_be_listable` (then its error rises: what a listing of it
// made before the scan would have done, without the second listing).
ScannedVars find_var_paths(const run_frame::Config& config, bool root_must_be_listable = false);

// The catalogue of these var_relpath entries (scan order) below
// `addon_packages_path`: the second half of find_var_paths, after the search.
ScannedVars catalogue_from_relpaths(const std::string& addon_packages_path,
                                    const std::vector<std::string>& var_relpaths);

// Whether "#" + dotvar + "#" occurs in dotvar_list_concatenated.
bool is_exact_file_name(const ScannedVars& orig_vars, std::string_view dotvar);
// Whether `expression` occurs anywhere in var_list_concatenated.
bool is_dependency_available(const ScannedVars& orig_vars, std::string_view expression);
// Both answer exactly as a plain search in the joined text would, from the
// catalogue's search index.

// Absolute paths of the files below `folder_path` (top-down, folder by folder,
// links to folders not entered) whose names end with `ending`. With
// `valid_beginnings`, only the paths that, less their last
// (size of `ending` - size of `valid_ending`) characters, equal one of them.
std::vector<std::string> find_files_eding_with(const std::string& folder_path, std::string_view ending = ".json",
                                               const std::vector<std::string>& valid_beginnings = {},
                                               std::string_view valid_ending = "");

}  // namespace package_catalogue
