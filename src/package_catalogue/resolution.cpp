#include "package_catalogue/resolution.hpp"

#include <optional>

#include "package_catalogue/var_names.hpp"

namespace package_catalogue {

std::vector<std::string> get_exact_or_latest_vars(const std::set<std::string>& desired_vars,
                                                  const ScannedVars& orig_vars) {
    // File names first, each exact or else the newest of its package name; a
    // name that fails the rules ends the whole call before anything maps.
    std::vector<std::string> file_names;
    file_names.reserve(desired_vars.size());
    for (const auto& reference : desired_vars) {
        std::string dotvar = substr_after_last_slash(reference);
        if (is_exact_file_name(orig_vars, dotvar)) {
            file_names.push_back(std::move(dotvar));
            continue;
        }
        const VarParts parts = get_parts_from_var_str(dotvar);
        if (const std::optional<VarVersion> latest = orig_vars.varname_latest.find(parts.varname)) {
            file_names.push_back(parts.varname + "." + latest->to_decimal() + ".var");
        }
    }

    std::vector<std::string> relpaths;
    relpaths.reserve(file_names.size());
    for (const auto& name : file_names) {
        if (const auto relpath = orig_vars.dotvar_to_relpath_map.find(name)) relpaths.emplace_back(*relpath);
    }
    return relpaths;
}

}  // namespace package_catalogue
