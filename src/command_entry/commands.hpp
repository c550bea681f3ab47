// The five commands. Each ends the run through return_success/return_failure.
#pragma once

#include <cstdint>
#include <optional>

#include "command_entry/config.hpp"
#include "command_entry/run_environment.hpp"
#include "package_catalogue/catalogue.hpp"
#include "run_frame/logger.hpp"
#include "run_frame/records.hpp"

namespace command_entry {

[[noreturn]] void command_get_var_list(const run_frame::CliArgs& cli_args, const run_frame::Config& config,
                                       const package_catalogue::ScannedVars& orig_vars,
                                       run_frame::TruncatingLogger& logger, std::optional<std::uint64_t> random_seed);
[[noreturn]] void command_create_thin(run_frame::CliArgs& cli_args, const run_frame::Config& config,
                                      const package_catalogue::ScannedVars& orig_vars,
                                      run_frame::TruncatingLogger& logger, const RunEnvironment& env);
[[noreturn]] void command_delete_thin(const run_frame::Config& config, run_frame::TruncatingLogger& logger);
[[noreturn]] void command_create_shortcut(const run_frame::CliArgs& cli_args, const run_frame::Config& config,
                                          run_frame::TruncatingLogger& logger);
[[noreturn]] void command_unhide_files(const run_frame::Config& config, run_frame::TruncatingLogger& logger);

// The restore step of "unhide-files".
void unhide_files_hidden(const run_frame::Config& config, run_frame::TruncatingLogger& logger);

}  // namespace command_entry
