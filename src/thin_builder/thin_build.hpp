// Building the Thin VaM anew.
#pragma once

#include <string>

#include "package_catalogue/dependencies.hpp"
#include "run_frame/logger.hpp"
#include "run_frame/records.hpp"

namespace thin_builder {

inline constexpr const char* WARNING_FILE_NAME = "__DO_NOT_DELETE_FILES_HERE__";

// Whether a top-level item of the main installation is carried into the Thin
// VaM: not "AddonPackages" or "Saves" (which it gets fresh) and no name
// beginning "vam_palimor" (the program's own files), in any letter case.
bool is_carried_from_vam(const std::string& name);
// Whether an item of the main installation's Saves is linked into the Thin
// VaM's Saves: everything but "scene" in any letter case.
bool is_carried_from_saves(const std::string& name);

// Returns only when the Thin VaM is complete; every failure is reported and
// ends the run.
void start_copy_or_link(const run_frame::Config& config, const package_catalogue::Dependencies& deps,
                        const run_frame::CliArgs& cli_args, run_frame::TruncatingLogger& logger);

void copy_or_link_var_files(const run_frame::Config& config, const package_catalogue::Dependencies& deps,
                            run_frame::TruncatingLogger& logger);

}  // namespace thin_builder
