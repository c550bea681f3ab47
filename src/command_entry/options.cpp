#include "command_entry/options.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "command_entry/payload.hpp"
#include "run_frame/result.hpp"

namespace command_entry {

using run_frame::CliArgs;
using run_frame::LOGGING_LEVEL_CRITICAL;
using run_frame::LOGGING_LEVEL_DEBUG;
using run_frame::LOGGING_LEVEL_ERROR;
using run_frame::LOGGING_LEVEL_INFO;
using run_frame::LOGGING_LEVEL_OFF;
using run_frame::LOGGING_LEVEL_WARNING;
using run_frame::RunEnded;

namespace {

constexpr std::string_view kProgram = "vam_palimor";

struct OptionDefinition {
    std::string_view name;
    bool flag;
    std::string_view help;
    std::vector<std::string> choices;  // empty: any value
    bool integer = false;              // the value must read as an integer
};

// In the order of definition, which is also the order of the help text and
// the order in which values are checked.
const std::vector<OptionDefinition>& option_definitions() {
    static const std::vector<OptionDefinition> definitions{
        {"--vam-path", false, "Path to your main VaM installation folder", {}},
        {"--vam-thin-path", false, "Path where your Thin VaM will be", {}},
        {"--exclude-vars-missing-deps", true, "Do not include vars that have missing dependencies", {}},
        {"--copy-files", true, "Copy files instead of creating symlinks", {}},
        {"--cli-mode",
         false,
         "Command to run",
         {"get-var-list", "create-thin", "delete-thin", "create-shortcut", "unhide-files"}},
        {"--include-favorites", true, "Include favorites in the Palimor", {}},
        {"--n-random-favs", false, "Number of favorite scenes to randomize", {}, true},
        {"--include-user-default-plugins", true, "Include user default plugins in the Palimor", {}},
        {"--shortcut-output-path", false, "Path where to store the shortcut", {}},
        {"--shortcut-desktop", true, "Create shortcut for desktop", {}},
        {"--shortcut-openvr", true, "Create shortcut for openvr", {}},
        {"--shortcut-exe", true, "Create shortcut for exe", {}},
        {"--preset-name", false, "Name of the preset", {}},
        {"--logging-level",
         false,
         "Level of logging to file (no logging by default).",
         {"DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL"}},
        {"--payload-path", false, "Temp path where payload can be found", {}},
    };
    return definitions;
}

std::string joined_choices(const OptionDefinition& definition) {
    std::string text = "{";
    for (std::size_t i = 0; i < definition.choices.size(); ++i) text += (i ? "," : "") + definition.choices[i];
    return text + "}";
}

// "--vam-path" becomes "VAM_PATH". The option must have at least two characters, or substr throws.
std::string value_name(std::string_view option) {
    std::string name(option.substr(2));
    for (char& c : name) c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string usage_line() {
    std::string line = "usage: " + std::string(kProgram);
    const std::string indent(line.size() + 1, ' ');
    std::size_t column = line.size();
    auto add = [&](const std::string& item) {
        if (column + 1 + item.size() > 100) {
            line += "\n" + indent;
            column = indent.size();
        } else {
            line += ' ';
            ++column;
        }
        line += item;
        column += item.size();
    };
    add("[-h]");
    for (const auto& definition : option_definitions()) {
        std::string item = "[" + std::string(definition.name);
        if (!definition.flag) {
            if (definition.choices.empty()) {
                item += " " + value_name(definition.name);
            } else {
                item += " " + joined_choices(definition);
            }
        }
        add(item + "]");
    }
    return line;
}

// Callers rely on this not returning: they carry on below the call as if the check had passed.
[[noreturn]] void invalid_options(const std::string& reason) {
    RunEnded ended;
    ended.status = 2;
    ended.err_text = usage_line() + "\n" + std::string(kProgram) + ": error: " + reason + "\n";
    throw ended;
}

// Matches the full name only, so abbreviations are unknown; null means no such option.
const OptionDefinition* find_definition(std::string_view name) {
    for (const auto& definition : option_definitions()) {
        if (definition.name == name) return &definition;
    }
    return nullptr;
}

bool is_help(std::string_view arg) { return arg == "-h" || arg == "--help"; }

// The value given to the help option, which is a flag: "--help=5", "--help=",
// "-h5" or "-h=5"; none for anything else.
std::optional<std::string> help_value(std::string_view arg) {
    if (arg.starts_with("--help=")) return std::string(arg.substr(7));
    if (arg.size() > 2 && arg.starts_with("-h")) {
        const std::string_view value = arg.substr(2);
        return std::string(value.starts_with('=') ? value.substr(1) : value);
    }
    return std::nullopt;
}

bool looks_like_negative_number(std::string_view arg) {
    // "-5", "-.5", "-1.5"
    if (arg.size() < 2 || arg[0] != '-') return false;
    std::size_t i = 1, digits_before = 0, digits_after = 0;
    while (i < arg.size() && std::isdigit(static_cast<unsigned char>(arg[i]))) ++i, ++digits_before;
    if (i < arg.size() && arg[i] == '.') {
        ++i;
        while (i < arg.size() && std::isdigit(static_cast<unsigned char>(arg[i]))) ++i, ++digits_after;
        // With a point, digits must follow it: "-.5" passes and "-5." does not.
        return i == arg.size() && digits_after > 0;
    }
    return i == arg.size() && digits_before > 0;
}

// Whether an argument reads as an option rather than as a value: it begins
// with a dash and is neither a lone dash, a negative number nor a text with
// blanks. A value option followed by such an argument has no value.
bool looks_like_option(std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    // Tested before the blank rule, so "--vam-path=C:\My Games" still reads as an option. Of
    // unknown texts, "-my folder" is a value and "-folder" an option.
    if (find_definition(arg.substr(0, arg.find('='))) || is_help(arg)) return true;
    if (looks_like_negative_number(arg)) return false;
    return arg.find(' ') == std::string_view::npos;
}

// The option list on standard output: each option with the kind of its
// value, the help texts in a column of their own from the 31st character.
std::string help_text() {
    constexpr std::size_t kColumn = 30;
    std::string text = "Usage: " + std::string(kProgram) + " [OPTIONS]\n\nOptions:\n";
    auto add = [&](const std::string& option, std::string_view help) {
        const std::string left = "  " + option;
        text += left.size() < kColumn ? left + std::string(kColumn - left.size(), ' ')
                                      : left + "\n" + std::string(kColumn, ' ');
        text += std::string(help) + "\n";
    };
    add("-h,--help", "Print this help message and exit");
    for (const auto& definition : option_definitions()) {
        std::string option(definition.name);
        if (!definition.flag) {
            option += definition.integer ? " INT" : " TEXT";
            if (!definition.choices.empty()) option += ":" + joined_choices(definition);
        }
        add(option, definition.help);
    }
    return text + "\n";
}

// What the arguments gave.
struct GivenOptions {
    // Each option's values in the order given; a flag has an empty value for
    // each time it is given.
    std::map<std::string_view, std::vector<std::string>> values;
    bool help = false;
    // Arguments that are no option: there are no positional arguments, and
    // everything after "--" counts here. The first "--" is listed here too,
    // although by itself it is no error.
    std::vector<std::string> unexpected;
    bool marker = false;  // the first "--" is among them
};

// Reads the arguments from the left. The form of an option is checked where
// it stands, after "--" as well (where the option and its value then count as
// unexpected): a value option needs a value that does not read as an option
// ("--option=" gives the empty value), and a flag takes no "=value". The
// first wrong form ends the run.
GivenOptions read_arguments(const std::vector<std::string>& args) {
    GivenOptions given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (is_help(arg)) {
            // Help ends the reading: what follows does not matter.
            if (given.marker) {
                given.unexpected.push_back(arg);
            } else {
                given.help = true;
            }
            break;
        }
        if (const auto value = help_value(arg)) {
            invalid_options("argument -h/--help: ignored explicit argument '" + *value + "'");
        }
        const auto eq = arg.find('=');
        const OptionDefinition* option =
            arg.starts_with("--") ? find_definition(std::string_view(arg).substr(0, eq)) : nullptr;
        if (!option) {
            if (arg == "--") given.marker = true;
            given.unexpected.push_back(arg);
            continue;
        }
        std::string value;
        if (eq != std::string::npos) {
            if (option->flag) {
                invalid_options("argument " + std::string(option->name) + ": ignored explicit argument '" +
                                arg.substr(eq + 1) + "'");
            }
            value = arg.substr(eq + 1);
        } else if (!option->flag) {
            if (i + 1 >= args.size() || looks_like_option(args[i + 1])) {
                invalid_options("argument " + std::string(option->name) + ": expected one argument");
            }
            value = args[++i];
        }
        if (given.marker) {
            given.unexpected.push_back(std::string(option->name));
            if (!option->flag) given.unexpected.push_back(value);
        } else {
            given.values[option->name].push_back(std::move(value));
        }
    }
    return given;
}

// Every value given, in the table's order and each option's values in the
// order given; the first one outside its allowed values ends the run.
void check_values(const GivenOptions& given) {
    for (const auto& definition : option_definitions()) {
        const auto it = given.values.find(definition.name);
        if (it == given.values.end()) continue;
        const std::string name(definition.name);
        for (const std::string& value : it->second) {
            if (!definition.choices.empty() &&
                std::find(definition.choices.begin(), definition.choices.end(), value) == definition.choices.end()) {
                invalid_options(name + ": " + value + " not in " + joined_choices(definition));
            }
            if (definition.integer && !parse_integer_text(value)) {
                invalid_options(name + ": invalid int value: '" + value + "'");
            }
        }
    }
}

// Wrong values come before help, and help before unexpected arguments.
GivenOptions parse_options(const std::vector<std::string>& args) {
    GivenOptions given = read_arguments(args);
    check_values(given);
    if (given.help) {
        RunEnded ended;
        ended.status = 0;
        ended.out_text = help_text();
        throw ended;
    }
    if (given.unexpected.size() > (given.marker ? 1u : 0u)) {
        // Listed from the last to the first, as the program has always
        // written them.
        std::string listed;
        for (auto it = given.unexpected.rbegin(); it != given.unexpected.rend(); ++it) {
            if (it != given.unexpected.rbegin()) listed += ' ';
            listed += *it;
        }
        invalid_options(std::string(given.unexpected.size() > 1 ? "The following arguments were not expected: "
                                                                : "The following argument was not expected: ") +
                        listed);
    }
    return given;
}

}  // namespace

CliArgs parse_cli_arguments(const RunEnvironment& env) {
    CliArgs cli_args;
    const GivenOptions given = parse_options(env.args);

    // The last value given counts.
    auto value = [&](std::string_view name) -> std::optional<std::string> {
        const auto it = given.values.find(name);
        if (it == given.values.end()) return std::nullopt;
        return it->second.back();
    };
    auto flag = [&](std::string_view name) { return given.values.contains(name); };

    cli_args.vam_path = value("--vam-path");
    cli_args.vam_thin_path = value("--vam-thin-path");
    cli_args.exclude_vars_missing_deps = flag("--exclude-vars-missing-deps");
    cli_args.copy_files = flag("--copy-files");
    cli_args.cli_mode = value("--cli-mode");
    cli_args.include_favorites = cli_args.cli_mode ? flag("--include-favorites") : true;
    cli_args.include_user_default_plugins = cli_args.cli_mode ? flag("--include-user-default-plugins") : true;

    const std::optional<std::string> payload_path = value("--payload-path");
    if (payload_path && !payload_path->empty()) {
        cli_args.desired_files_cli = read_payload(*payload_path);
    }
    cli_args.skip_saves = false;
    cli_args.n_random_favs = to_integer(cli_args.desired_files_cli.n_random_favs);

    const std::optional<std::string> shortcut_output_path = value("--shortcut-output-path");
    if (shortcut_output_path && *shortcut_output_path == "__desktop__") {
        cli_args.shortcut_output_path = env.desktop_folder;
    } else {
        cli_args.shortcut_output_path = shortcut_output_path;
    }
    cli_args.shortcut_desktop = flag("--shortcut-desktop");
    cli_args.shortcut_openvr = flag("--shortcut-openvr");
    cli_args.shortcut_exe = flag("--shortcut-exe");
    cli_args.preset_name = value("--preset-name").value_or("");
    cli_args.logging_level = LOGGING_LEVEL_OFF;
    if (const auto level = value("--logging-level")) {
        cli_args.logging_level = *level == "DEBUG"     ? LOGGING_LEVEL_DEBUG
                                 : *level == "INFO"    ? LOGGING_LEVEL_INFO
                                 : *level == "WARNING" ? LOGGING_LEVEL_WARNING
                                 : *level == "ERROR"   ? LOGGING_LEVEL_ERROR
                                                       : LOGGING_LEVEL_CRITICAL;
    }
    return cli_args;
}

}  // namespace command_entry
