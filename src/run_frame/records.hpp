// The records every part of a run reads: the resolved configuration and the
// parsed options with the payload. Built once by the commands' entry, passed
// to the rest as explicit parameters; plain data with nothing but the
// standard library and JSON behind it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "run_frame/constants.hpp"

namespace run_frame {

using json = nlohmann::ordered_json;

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
    // How many threads may list folders and read packages side by side (at
    // least one).
    std::size_t worker_threads = 1;
};

// The payload. List fields hold the JSON value as sent (an array normally;
// stored without a type test), null and absent becoming an empty array.
struct DesiredFilesCli {
    json favorites_var = json::array();
    json default_plugins_var = json::array();
    json selected_var_files_var = json::array();
    json saves_files = json::array();
    json appearance_presets = json::array();
    json to_hide = json::array();
    json to_unhide = json::array();
    json n_random_favs = 0;

    json to_dict() const;
    std::string text_form() const;
    // Builds the record from a payload object; throws std::runtime_error on a
    // value that is not an object or a key that is not a field name.
    static DesiredFilesCli from_json(const json& payload);
};

struct CliArgs {
    std::optional<std::string> vam_path;
    std::optional<std::string> vam_thin_path;
    bool exclude_vars_missing_deps = false;
    bool copy_files = false;
    std::optional<std::string> cli_mode;
    bool include_favorites = true;
    long long n_random_favs = 0;
    bool include_user_default_plugins = true;
    DesiredFilesCli desired_files_cli;
    bool skip_saves = false;
    std::optional<std::string> shortcut_output_path = std::string();
    bool shortcut_desktop = false;
    bool shortcut_openvr = false;
    bool shortcut_exe = false;
    std::string preset_name;
    int logging_level = LOGGING_LEVEL_OFF;
};

}  // namespace run_frame
