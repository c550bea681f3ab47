#include "package_catalogue/resolution.hpp"

#include "package_catalogue/var_names.hpp"

namespace package_catalogue {

std::optional<std::string> get_exact_or_latest_var(const std::string& reference, const ScannedVars& orig_vars) {
    std::string dotvar = substr_after_last_slash(reference);
    if (!is_exact_file_name(orig_vars, dotvar)) {
        const VarParts parts = get_parts_from_var_str(dotvar);
        const std::optional<VarVersion> latest = orig_vars.varname_latest.find(parts.varname);
        if (!latest) return std::nullopt;
        dotvar = parts.varname + "." + latest->to_decimal() + ".var";
    }
    if (const auto relpath = orig_vars.dotvar_to_relpath_map.find(dotvar)) return std::string(*relpath);
    return std::nullopt;
}

std::vector<std::string> get_exact_or_latest_vars(const std::set<std::string>& desired_vars,
                                                  const ScannedVars& orig_vars) {
    // A name that fails the rules ends the whole call: nothing is returned.
    std::vector<std::string> relpaths;
    relpaths.reserve(desired_vars.size());
    for (const auto& reference : desired_vars) {
        if (auto relpath = get_exact_or_latest_var(reference, orig_vars)) relpaths.push_back(std::move(*relpath));
    }
    return relpaths;
}

}  // namespace package_catalogue
