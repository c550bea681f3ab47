// The installation check, the step of the prologue after the configuration.
#pragma once

#include "run_frame/logger.hpp"
#include "run_frame/records.hpp"

namespace command_entry {

// The installation check: the folder's listing holds "VaM.exe" in some letter
// case and config.vam_exe_path is a regular file; otherwise the run ends with
// "config_error". Guarded with "Config check error: ".
void check_installation(const run_frame::Config& config, run_frame::TruncatingLogger& logger);

}  // namespace command_entry
