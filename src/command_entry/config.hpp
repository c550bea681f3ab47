// The run configuration: resolved folders, derived paths, NTFS test, log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run_frame/logger.hpp"
#include "run_frame/records.hpp"
#include "command_entry/run_environment.hpp"
#include "platform/paths.hpp"
#include "platform/system.hpp"

namespace command_entry {

struct ConfiguredRun {
    run_frame::Config config;
    run_frame::TruncatingLogger logger;
};

// Resolves the configuration, ends the run with "cli_config_error" when the
// installation or its VaM.exe is missing, sets up the log and writes the run
// header.
ConfiguredRun get_config(const run_frame::CliArgs& cli_args, const RunEnvironment& env);

// Whether the innermost partition of `partitions` that holds `file_path` is
// NTFS, probing prefixes split at `separator`.
bool check_ntfs(std::string_view file_path, const std::vector<platform::Partition>& partitions,
                char separator = platform::sep);

}  // namespace command_entry
