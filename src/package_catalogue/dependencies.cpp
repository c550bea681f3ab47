#include "package_catalogue/dependencies.hpp"

namespace package_catalogue {

std::set<std::string> find_dependencies(Dependencies&, const std::vector<std::string>&, const ScannedVars&,
                                        const command_entry::CliArgs&, command_entry::TruncatingLogger&) {
    return {};
}

}  // namespace package_catalogue
