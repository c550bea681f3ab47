#include "command_entry/config.hpp"

#include <algorithm>
#include <map>
#include <thread>
#include <utility>

#include "run_frame/constants.hpp"
#include "run_frame/result.hpp"
#include "run_frame/text.hpp"
#include "platform/fs.hpp"

namespace command_entry {

using run_frame::TruncatingLogger;
using run_frame::Config;
using run_frame::CliArgs;
using run_frame::return_failure;
using run_frame::text_form;
using run_frame::to_lower_for_ascii_comparison;
using run_frame::json;
using run_frame::version;
using run_frame::HIDDEN_FILES_FILENAME;

namespace {

json optional_text(const std::optional<std::string>& value) {
    return value ? json(*value) : json(nullptr);
}

}  // namespace

bool check_ntfs(std::string_view file_path, const std::vector<platform::Partition>& partitions,
                char separator) {
    std::map<std::string, std::pair<std::string, std::string>> by_mount_point;
    for (const auto& partition : partitions) {
        by_mount_point[partition.mount_point] = {partition.fs_type, partition.device};
    }
    auto is_ntfs = [](const std::string& fs_type) { return to_lower_for_ascii_comparison(fs_type) == "ntfs"; };

    if (auto it = by_mount_point.find(std::string(file_path)); it != by_mount_point.end()) {
        return is_ntfs(it->second.first);
    }
    std::vector<std::string> parts;
    std::string current;
    for (char c : file_path) {
        if (c == separator) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);

    for (std::size_t count = parts.size(); count >= 1; --count) {
        std::string prefix;
        for (std::size_t i = 0; i < count; ++i) {
            if (i) prefix += separator;
            prefix += parts[i];
        }
        for (const std::string& probe : {prefix + separator, prefix}) {
            if (auto it = by_mount_point.find(probe); it != by_mount_point.end()) {
                return is_ntfs(it->second.first);
            }
        }
    }
    return false;
}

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

    config.is_ntfs = check_ntfs(config.vam_path, env.partitions ? env.partitions() : std::vector<platform::Partition>{});
    config.copy_files = !config.is_ntfs || cli_args.copy_files;
    config.worker_threads = env.worker_threads != 0
                                ? env.worker_threads
                                : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);

    const std::string log_path = join(platform::make_absolute(env.system_drive_root), "VaM_Palimor_logs",
                                      "VaM_Palimor_" + std::string(version) + "_log_B.txt");
    TruncatingLogger logger(log_path, cli_args.logging_level, *env.err);

    logger.info("\n\n\n" + std::string(80, '*'));
    logger.info("VaM Palimor version: " + std::string(version));
    json shown = json::object();
    shown["VaM Path"] = optional_text(cli_args.vam_path);
    shown["VaM Thin Path"] = optional_text(cli_args.vam_thin_path);
    shown["Exclude vars with missing deps"] = cli_args.exclude_vars_missing_deps;
    shown["Copy files"] = config.copy_files;
    shown["Command"] = optional_text(cli_args.cli_mode);
    shown["Include Favorites"] = cli_args.include_favorites;
    shown["Include User Default Plugins"] = cli_args.include_user_default_plugins;
    shown["Preset name"] = cli_args.preset_name;
    logger.info("Configuration: " + text_form(shown));
    logger.info("Drive containing " + config.vam_path + " is NTFS: " + (config.is_ntfs ? "True" : "False") + " " +
                (config.is_ntfs ? "" : " . Thin VaM updating will be slower and it will utilize extra disk space."));

    return ConfiguredRun{std::move(config), std::move(logger)};
}

}  // namespace command_entry
