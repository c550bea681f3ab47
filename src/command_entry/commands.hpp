// The five commands. Each ends the run through return_success/return_failure.
#pragma once

#include "command_entry/config.hpp"
#include "command_entry/logger.hpp"
#include "command_entry/options.hpp"
#include "command_entry/run_environment.hpp"
#include "package_catalogue/catalogue.hpp"

namespace command_entry {

// Ordinary errors are reported as a failure with the prefix "Get var list error: ", after any step
// inside has had the chance to report under its own.
[[noreturn]] void command_get_var_list(const CliArgs& cli_args, const Config& config,
                                       const package_catalogue::ScannedVars& orig_vars,
                                       TruncatingLogger& logger);
// The options are taken as mutable because a random choice of favourites replaces the payload's
// favourites list before the requests are resolved.
[[noreturn]] void command_create_thin(CliArgs& cli_args, const Config& config,
                                      const package_catalogue::ScannedVars& orig_vars,
                                      TruncatingLogger& logger, const RunEnvironment& env);
// Its body runs outside any guard, so an ordinary exception thrown by the removal reaches the
// caller instead of becoming a failure report here.
[[noreturn]] void command_delete_thin(const Config& config, TruncatingLogger& logger);
[[noreturn]] void command_create_shortcut(const CliArgs& cli_args, const Config& config,
                                          TruncatingLogger& logger);
[[noreturn]] void command_unhide_files(const Config& config, TruncatingLogger& logger);

// The restore step of "unhide-files".
void unhide_files_hidden(const Config& config, TruncatingLogger& logger);

}  // namespace command_entry
