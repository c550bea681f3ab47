#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "package_catalogue/catalogue.hpp"

namespace package_catalogue {

// Each reference resolved to a var_relpath: the exact file name, else the
// newest version of its package name, else nothing. Throws
// std::runtime_error("ERROR: Invalid var string") as the name rules do.
std::vector<std::string> get_exact_or_latest_vars(const std::set<std::string>& desired_vars,
                                                  const ScannedVars& orig_vars);
// One reference resolved as above; the catalogue is only read, so any thread
// may ask.
std::optional<std::string> get_exact_or_latest_var(const std::string& reference, const ScannedVars& orig_vars);

}  // namespace package_catalogue
