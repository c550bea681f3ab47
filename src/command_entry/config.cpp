#include "command_entry/config.hpp"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "command_entry/ntfs_probe.hpp"
#include "command_entry/run_log.hpp"
#include "platform/fs.hpp"
#include "run_frame/constants.hpp"
#include "run_frame/result.hpp"

namespace command_entry {

using run_frame::CliArgs;
using run_frame::Config;
using run_frame::HIDDEN_FILES_FILENAME;
using run_frame::return_failure;
using run_frame::TruncatingLogger;

ConfiguredRun get_config(const CliArgs& cli_args, const RunEnvironment& env) {
    using platform::join;
    Config config;

    config.vam_path = cli_args.vam_path && !cli_args.vam_path->empty()
                          ? platform::make_absolute(*cli_args.vam_path)
                          : platform::make_absolute(env.executable_folder());
    config.vam_exe_path = join(config.vam_path, "VaM.exe");
    config.vam_thin_path = cli_args.vam_thin_path && !cli_args.vam_thin_path->empty()
                               ? platform::make_absolute(*cli_args.vam_thin_path)
                               : platform::make_absolute(join(config.vam_path, "..", "VaM_thin"));

    TruncatingLogger early = TruncatingLogger::without_output(*env.err);
    if (!platform::exists(config.vam_path) || !platform::exists(config.vam_exe_path)) {
        return_failure("cli_config_error",
                       "ERROR: One or more of these " + config.vam_path + " " + config.vam_exe_path +
                           " do not exist. Have you placed the files in the correct location?",
                       early);
    }

    config.addon_packages_path = join(config.vam_path, "AddonPackages");
    config.addon_packages_file_prefs_path = join(config.vam_path, "AddonPackagesFilePrefs");
    config.plugins_user_defaults_path = join(config.vam_path, "Custom", "PluginPresets", "Plugins_UserDefaults.vap");
    config.saved_scenes_path = join(config.vam_path, "Saves", "scene");
    config.saved_appearances_path = join(config.vam_path, "Saves", "Person", "Appearance");
    config.saved_appearances_vap_path = join(config.vam_path, "Custom", "Atom", "Person", "Appearance");
    config.saved_clothing_vap_path = join(config.vam_path, "Custom", "Atom", "Person", "Clothing");
    config.saved_hair_vap_path = join(config.vam_path, "Custom", "Atom", "Person", "Hair");
    config.addon_packages_thin_path = join(config.vam_thin_path, "AddonPackages");
    config.files_hidden_path = join(config.vam_path, HIDDEN_FILES_FILENAME);

    config.is_ntfs =
        check_ntfs(config.vam_path, env.partitions ? env.partitions() : std::vector<platform::Partition>{});
    config.copy_files = !config.is_ntfs || cli_args.copy_files;
    config.worker_threads = env.worker_threads != 0
                                ? env.worker_threads
                                : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);

    TruncatingLogger logger = open_run_log(cli_args, env);
    write_run_header(logger, cli_args, config);

    return ConfiguredRun{std::move(config), std::move(logger)};
}

}  // namespace command_entry
