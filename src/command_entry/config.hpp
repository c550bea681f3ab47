// The run configuration: resolved folders, derived paths, the copy decision
// and the run's log.
#pragma once

#include "command_entry/run_environment.hpp"
#include "run_frame/logger.hpp"
#include "run_frame/records.hpp"

namespace command_entry {

struct ConfiguredRun {
    run_frame::Config config;
    run_frame::TruncatingLogger logger;
};

// Resolves the configuration, ends the run with "cli_config_error" when the
// installation or its VaM.exe is missing, sets up the log and writes the run
// header.
ConfiguredRun get_config(const run_frame::CliArgs& cli_args, const RunEnvironment& env);

}  // namespace command_entry
