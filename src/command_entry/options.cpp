#include "command_entry/options.hpp"

#include <cctype>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "command_entry/payload.hpp"
#include "run_frame/result.hpp"
#include "run_frame/text.hpp"

namespace command_entry {

using run_frame::CliArgs;
using run_frame::RunEnded;
using run_frame::json;
using run_frame::LOGGING_LEVEL_OFF;
using run_frame::LOGGING_LEVEL_DEBUG;
using run_frame::LOGGING_LEVEL_INFO;
using run_frame::LOGGING_LEVEL_WARNING;
using run_frame::LOGGING_LEVEL_ERROR;
using run_frame::LOGGING_LEVEL_CRITICAL;

namespace {

constexpr std::string_view kProgram = "vam_palimor";

struct OptionDefinition {
    std::string_view name;
    bool flag;
    std::string_view help;
    std::vector<std::string> choices;  // empty: any value
};

// In the order of definition, which is also the order of the help text.
const std::vector<OptionDefinition>& option_definitions() {
    static const std::vector<OptionDefinition> definitions{
        {"--vam-path", false, "Path to your main VaM installation folder", {}},
        {"--vam-thin-path", false, "Path where your Thin VaM will be", {}},
        {"--exclude-vars-missing-deps", true, "Do not include vars that have missing dependencies", {}},
        {"--copy-files", true, "Copy files instead of creating symlinks", {}},
        {"--cli-mode", false, "Command to run",
         {"get-var-list", "create-thin", "delete-thin", "create-shortcut", "unhide-files"}},
        {"--include-favorites", true, "Include favorites in the Palimor", {}},
        {"--n-random-favs", false, "Number of favorite scenes to randomize", {}},
        {"--include-user-default-plugins", true, "Include user default plugins in the Palimor", {}},
        {"--shortcut-output-path", false, "Path where to store the shortcut", {}},
        {"--shortcut-desktop", true, "Create shortcut for desktop", {}},
        {"--shortcut-openvr", true, "Create shortcut for openvr", {}},
        {"--shortcut-exe", true, "Create shortcut for exe", {}},
        {"--preset-name", false, "Name of the preset", {}},
        {"--logging-level", false, "Level of logging to file (no logging by default).",
         {"DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL"}},
        {"--payload-path", false, "Temp path where payload can be found", {}},
    };
    return definitions;
}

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
                item += " {";
                for (std::size_t i = 0; i < definition.choices.size(); ++i) item += (i ? "," : "") + definition.choices[i];
                item += "}";
            }
        }
        add(item + "]");
    }
    return line;
}

[[noreturn]] void invalid_options(const std::string& reason) {
    RunEnded ended;
    ended.status = 2;
    ended.err_text = usage_line() + "\n" + std::string(kProgram) + ": error: " + reason + "\n";
    throw ended;
}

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
        return i == arg.size() && digits_after > 0;
    }
    return i == arg.size() && digits_before > 0;
}

// Whether an argument reads as an option rather than as a value: it begins
// with a dash and is neither a lone dash, a negative number nor a text with
// blanks. A value option followed by such an argument has no value.
bool looks_like_option(std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    if (find_definition(arg.substr(0, arg.find('='))) || is_help(arg)) return true;
    if (looks_like_negative_number(arg)) return false;
    return arg.find(' ') == std::string_view::npos;
}

// Checks what the parser below lets through and puts the arguments into the
// form it reads: a value option needs a value that does not read as an
// option, a flag takes no "=value", and "--option=" gives the empty value.
std::vector<std::string> prepare_arguments(const std::vector<std::string>& args) {
    std::vector<std::string> prepared;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (is_help(arg)) {
            // Help ends the parsing: what follows does not matter.
            prepared.push_back(arg);
            break;
        }
        if (const auto value = help_value(arg)) {
            invalid_options("argument -h/--help: ignored explicit argument '" + *value + "'");
        }
        const auto eq = arg.find('=');
        const OptionDefinition* option =
            arg.rfind("--", 0) == 0 ? find_definition(std::string_view(arg).substr(0, eq)) : nullptr;
        if (!option) {
            prepared.push_back(arg);
            continue;
        }
        if (eq != std::string::npos) {
            if (option->flag) {
                invalid_options("argument " + std::string(option->name) + ": ignored explicit argument '" +
                                arg.substr(eq + 1) + "'");
            }
            prepared.push_back(std::string(option->name));
            prepared.push_back(arg.substr(eq + 1));
            continue;
        }
        prepared.push_back(arg);
        if (option->flag) continue;
        if (i + 1 >= args.size() || looks_like_option(args[i + 1])) {
            invalid_options("argument " + std::string(option->name) + ": expected one argument");
        }
        prepared.push_back(args[++i]);
    }
    return prepared;
}

}  // namespace

CliArgs parse_cli_arguments(const RunEnvironment& env) {
    CliArgs cli_args;

    CLI::App app{"", std::string(kProgram)};
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    std::map<std::string_view, std::optional<std::string>> values;
    std::map<std::string_view, bool> flags;
    for (const auto& definition : option_definitions()) {
        const std::string name(definition.name);
        if (definition.flag) {
            app.add_flag(name, flags[definition.name], std::string(definition.help));
            continue;
        }
        CLI::Option* option = app.add_option(name, values[definition.name], std::string(definition.help));
        if (!definition.choices.empty()) option->check(CLI::IsMember(definition.choices));
        if (definition.name == "--n-random-favs") {
            option->check(CLI::Validator(
                [](std::string& text) {
                    return parse_integer_text(text) ? std::string() : "invalid int value: '" + text + "'";
                },
                ""));
            option->type_name("INT");
        }
    }

    const std::vector<std::string> prepared = prepare_arguments(env.args);
    std::vector<std::string> reversed(prepared.rbegin(), prepared.rend());  // CLI11 takes them reversed
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        RunEnded ended;
        ended.status = 0;
        ended.out_text = app.help();
        throw ended;
    } catch (const CLI::ParseError& e) {
        invalid_options(e.what());
    }

    auto value = [&](std::string_view name) { return values.at(name); };
    auto flag = [&](std::string_view name) { return flags.at(name); };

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
