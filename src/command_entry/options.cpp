#include "command_entry/options.hpp"

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <CLI/CLI.hpp>

#include "command_entry/result.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"

namespace command_entry {

json DesiredFilesCli::to_dict() const {
    json map = json::object();
    map["favorites_var"] = favorites_var;
    map["default_plugins_var"] = default_plugins_var;
    map["selected_var_files_var"] = selected_var_files_var;
    map["saves_files"] = saves_files;
    map["appearance_presets"] = appearance_presets;
    map["to_hide"] = to_hide;
    map["to_unhide"] = to_unhide;
    map["n_random_favs"] = n_random_favs;
    return map;
}

std::string DesiredFilesCli::text_form() const {
    return to_dict().dump(-1, ' ', false, json::error_handler_t::replace);
}

DesiredFilesCli DesiredFilesCli::from_json(const json& payload) {
    if (!payload.is_object()) {
        throw std::runtime_error("The payload is not a JSON object but " +
                                 std::string(payload.type_name()));
    }
    DesiredFilesCli record;
    auto list_value = [](const json& value) { return value.is_null() ? json::array() : value; };
    for (const auto& [key, value] : payload.items()) {
        if (key == "favorites_var") record.favorites_var = list_value(value);
        else if (key == "default_plugins_var") record.default_plugins_var = list_value(value);
        else if (key == "selected_var_files_var") record.selected_var_files_var = list_value(value);
        else if (key == "saves_files") record.saves_files = list_value(value);
        else if (key == "appearance_presets") record.appearance_presets = list_value(value);
        else if (key == "to_hide") record.to_hide = list_value(value);
        else if (key == "to_unhide") record.to_unhide = list_value(value);
        else if (key == "n_random_favs") record.n_random_favs = value;
        else throw std::runtime_error("The payload holds the unexpected key '" + key + "'");
    }
    return record;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

long long integer_from_text(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    std::size_t pos = begin;
    bool negative = false;
    if (pos < end && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    if (pos == end) throw std::runtime_error("invalid literal for int(): '" + text + "'");
    unsigned long long value = 0;
    const unsigned long long limit = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    for (; pos < end; ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9') throw std::runtime_error("invalid literal for int(): '" + text + "'");
        value = value * 10 + static_cast<unsigned long long>(c - '0');
        if (value > limit + 1) throw std::runtime_error("integer out of range: '" + text + "'");
    }
    if (!negative && value > limit) throw std::runtime_error("integer out of range: '" + text + "'");
    return negative ? static_cast<long long>(0 - value) : static_cast<long long>(value);
}

}  // namespace

long long to_integer(const json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() &&
            value.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            throw std::runtime_error("n_random_favs is out of range: " + value.dump());
        }
        return value.get<long long>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) {
            throw std::runtime_error("cannot convert " + value.dump() + " to an integer");
        }
        return static_cast<long long>(std::trunc(number));
    }
    if (value.is_string()) return integer_from_text(value.get<std::string>());
    throw std::runtime_error("n_random_favs must be an integer, not " + std::string(value.type_name()) +
                             " (" + value.dump() + ")");
}

CliArgs parse_cli_arguments(const RunEnvironment& env) {
    CliArgs cli_args;

    CLI::App app{"", "vam_palimor"};
    std::optional<std::string> vam_path, vam_thin_path, cli_mode, shortcut_output_path, preset_name,
        logging_level, payload_path;
    bool exclude_vars_missing_deps = false, copy_files = false, include_favorites = false,
         include_user_default_plugins = false, shortcut_desktop = false, shortcut_openvr = false,
         shortcut_exe = false;
    long long n_random_favs_option = 0;

    app.add_option("--vam-path", vam_path, "Path to your main VaM installation folder");
    app.add_option("--vam-thin-path", vam_thin_path, "Path where your Thin VaM will be");
    app.add_flag("--exclude-vars-missing-deps", exclude_vars_missing_deps,
                 "Do not include vars that have missing dependencies");
    app.add_flag("--copy-files", copy_files, "Copy files instead of creating symlinks");
    app.add_option("--cli-mode", cli_mode, "Command to run")
        ->check(CLI::IsMember({"get-var-list", "create-thin", "delete-thin", "create-shortcut", "unhide-files"}));
    app.add_flag("--include-favorites", include_favorites, "Include favorites in the Palimor");
    app.add_option("--n-random-favs", n_random_favs_option, "Number of favorite scenes to randomize");
    app.add_flag("--include-user-default-plugins", include_user_default_plugins,
                 "Include user default plugins in the Palimor");
    app.add_option("--shortcut-output-path", shortcut_output_path, "Path where to store the shortcut");
    app.add_flag("--shortcut-desktop", shortcut_desktop, "Create shortcut for desktop");
    app.add_flag("--shortcut-openvr", shortcut_openvr, "Create shortcut for openvr");
    app.add_flag("--shortcut-exe", shortcut_exe, "Create shortcut for exe");
    app.add_option("--preset-name", preset_name, "Name of the preset");
    app.add_option("--logging-level", logging_level, "Level of logging to file (no logging by default).")
        ->check(CLI::IsMember({"DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL"}));
    app.add_option("--payload-path", payload_path, "Temp path where payload can be found");

    std::vector<std::string> args(env.args.rbegin(), env.args.rend());  // CLI11 takes them reversed
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        RunEnded ended;
        ended.status = 0;
        ended.out_text = app.help();
        throw ended;
    } catch (const CLI::ParseError& e) {
        RunEnded ended;
        ended.status = 2;
        std::ostringstream usage;
        usage << app.help("", CLI::AppFormatMode::Normal);
        ended.err_text = "usage: vam_palimor [options]\nvam_palimor: error: " + std::string(e.what()) + "\n" +
                         "Run with --help for the list of options.\n";
        throw ended;
    }

    cli_args.vam_path = vam_path;
    cli_args.vam_thin_path = vam_thin_path;
    cli_args.exclude_vars_missing_deps = exclude_vars_missing_deps;
    cli_args.copy_files = copy_files;
    cli_args.cli_mode = cli_mode;
    cli_args.include_favorites = cli_mode ? include_favorites : true;
    cli_args.include_user_default_plugins = cli_mode ? include_user_default_plugins : true;

    if (payload_path && !payload_path->empty()) {
        const std::string content = platform::read_file(*payload_path);
        json payload;
        try {
            payload = json::parse(content);
        } catch (const json::exception& e) {
            throw std::runtime_error("The payload file " + *payload_path + " is not JSON text: " + e.what());
        }
        cli_args.desired_files_cli = DesiredFilesCli::from_json(payload);
        platform::remove_file(*payload_path);
    }
    cli_args.skip_saves = false;
    cli_args.n_random_favs = to_integer(cli_args.desired_files_cli.n_random_favs);

    if (shortcut_output_path && *shortcut_output_path == "__desktop__") {
        cli_args.shortcut_output_path = platform::join(env.home_folder, "Desktop");
    } else {
        cli_args.shortcut_output_path = shortcut_output_path;
    }
    cli_args.shortcut_desktop = shortcut_desktop;
    cli_args.shortcut_openvr = shortcut_openvr;
    cli_args.shortcut_exe = shortcut_exe;
    cli_args.preset_name = preset_name.value_or("");
    cli_args.logging_level = LOGGING_LEVEL_OFF;
    if (logging_level) {
        const std::string& level = *logging_level;
        cli_args.logging_level = level == "DEBUG"     ? LOGGING_LEVEL_DEBUG
                                 : level == "INFO"    ? LOGGING_LEVEL_INFO
                                 : level == "WARNING" ? LOGGING_LEVEL_WARNING
                                 : level == "ERROR"   ? LOGGING_LEVEL_ERROR
                                                      : LOGGING_LEVEL_CRITICAL;
    }
    return cli_args;
}

}  // namespace command_entry
