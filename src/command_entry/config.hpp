// The run configuration: resolved folders, derived paths, NTFS test, log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command_entry/logger.hpp"
#include "command_entry/options.hpp"
#include "command_entry/run_environment.hpp"
#include "platform/paths.hpp"
#include "platform/system.hpp"

namespace command_entry {

struct Config {
    std::string vam_exe_path;
    std::string vam_path;
    std::string vam_thin_path;
    std::string addon_packages_path;
    std::string addon_packages_file_prefs_path;
    std::string plugins_user_defaults_path;
    std::string saved_scenes_path;
    std::string saved_appearances_path;
    std::string saved_appearances_vap_path;
    std::string saved_clothing_vap_path;
    std::string saved_hair_vap_path;
    std::string addon_packages_thin_path;
    std::string files_hidden_path;
    bool is_ntfs = true;
    bool copy_files = false;
};

struct ConfiguredRun {
    Config config;
    TruncatingLogger logger;
};

// Resolves the configuration, ends the run with "cli_config_error" when the
// installation or its VaM.exe is missing, sets up the log and writes the run
// header.
ConfiguredRun get_config(const CliArgs& cli_args, const RunEnvironment& env);

// Whether the innermost partition of `partitions` that holds `file_path` is
// NTFS, probing prefixes split at `separator`.
bool check_ntfs(std::string_view file_path, const std::vector<platform::Partition>& partitions,
                char separator = platform::sep);

}  // namespace command_entry
