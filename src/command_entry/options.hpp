// Command-line options and the payload file.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "command_entry/constants.hpp"
#include "command_entry/run_environment.hpp"

namespace command_entry {

using json = nlohmann::ordered_json;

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

// Parses env.args and reads (then deletes) the payload file. Invalid options
// and the help option throw RunEnded (status 2 with the usage on standard
// error, status 0 with the help on standard output); payload failures throw
// std::runtime_error, which run() turns into exit status 1.
CliArgs parse_cli_arguments(const RunEnvironment& env);

// The payload's n_random_favs as an integer; throws std::runtime_error on a
// value that is not one.
long long to_integer(const json& value);

}  // namespace command_entry
