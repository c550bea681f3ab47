// The catalogue of the main installation's packages, scanned once per run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command_entry/config.hpp"
#include "package_catalogue/ordered_map.hpp"
#include "package_catalogue/var_names.hpp"

namespace package_catalogue {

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
};

// Scans config.addon_packages_path for *.var files. Errors rise to the caller.
ScannedVars find_var_paths(const command_entry::Config& config);

// Whether "#" + dotvar + "#" occurs in dotvar_list_concatenated.
bool is_exact_file_name(const ScannedVars& orig_vars, std::string_view dotvar);
// Whether `expression` occurs anywhere in var_list_concatenated.
bool is_dependency_available(const ScannedVars& orig_vars, std::string_view expression);

}  // namespace package_catalogue
