#include "package_catalogue/favourites.hpp"

namespace package_catalogue {

DesiredFiles find_desired_files(const command_entry::Config&, const command_entry::CliArgs&, const ScannedVars&,
                                command_entry::TruncatingLogger&) {
    return {};
}

std::vector<std::string> get_random_scenes_subset(const std::vector<std::string>&, const command_entry::CliArgs&,
                                                  const ScannedVars&, command_entry::TruncatingLogger&) {
    return {};
}

}  // namespace package_catalogue
