#include "thin_builder/thin_build.hpp"

namespace thin_builder {

void start_copy_or_link(const command_entry::Config&, const package_catalogue::Dependencies&,
                        const command_entry::CliArgs&, command_entry::TruncatingLogger&) {}

void copy_or_link_var_files(const command_entry::Config&, const package_catalogue::Dependencies&,
                            command_entry::TruncatingLogger&) {}

}  // namespace thin_builder
