#include "package_catalogue/resolution.hpp"

namespace package_catalogue {

std::vector<std::string> get_exact_or_latest_vars(const std::set<std::string>&, const ScannedVars&) { return {}; }

}  // namespace package_catalogue
