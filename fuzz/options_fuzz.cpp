// The option parser: the input cut at NUL bytes into the argument list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "command_entry/options.hpp"
#include "fuzz_support.hpp"
#include "platform/fs.hpp"
#include "run_frame/result.hpp"

namespace {

const fuzz_support::ScratchFolder& scratch() {
    static const fuzz_support::ScratchFolder folder;
    return folder;
}

const std::vector<std::string> kCommands = {"get-var-list", "create-thin", "delete-thin", "create-shortcut",
                                            "unhide-files"};

// Whether the text names an entry relative to the working folder.
bool names_an_entry(const std::string& text) {
    std::error_code ec;
    return !text.empty() && std::filesystem::symlink_status(text, ec).type() != std::filesystem::file_type::not_found;
}

// The parser deletes the payload file it reads. So that no input can name a
// file of the machine, arguments with a slash and arguments (or values after
// "=") that name an existing entry are left out; the name "p" stands for a
// small payload in the scratch folder, written anew when it has been read.
std::vector<std::string> safe_arguments(std::string_view input) {
    const std::string payload = scratch().file("p");
    if (!std::filesystem::exists(payload)) {
        platform::write_file(payload, R"({"favorites_var": ["A.B.1.var"], "n_random_favs": "2"})");
    }
    std::vector<std::string> args;
    for (std::string& arg : fuzz_support::split_at_nul(input)) {
        if (arg.find('/') != std::string::npos) continue;
        const auto eq = arg.find('=');
        const std::string value = eq == std::string::npos ? arg : arg.substr(eq + 1);
        if (value == "p") {
            args.push_back(arg.substr(0, arg.size() - 1) + payload);
        } else if (!names_an_entry(arg) && !names_an_entry(value)) {
            args.push_back(std::move(arg));
        }
    }
    return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = safe_arguments(fuzz_support::as_text(data, size));

    command_entry::RunEnvironment env;
    env.args = args;
    env.desktop_folder = scratch().file("Desktop");
    try {
        const run_frame::CliArgs cli_args = command_entry::parse_cli_arguments(env);
        // An argument that is not an option is invalid, and the first cannot
        // be an option's value.
        FUZZ_CHECK(args.empty() || args.front().starts_with('-'));
        if (cli_args.cli_mode) {
            FUZZ_CHECK(std::find(kCommands.begin(), kCommands.end(), *cli_args.cli_mode) != kCommands.end());
        } else {
            FUZZ_CHECK(cli_args.include_favorites && cli_args.include_user_default_plugins);
        }
        const int level = cli_args.logging_level;
        FUZZ_CHECK(level == 10 || level == 20 || level == 30 || level == 40 || level == 50 ||
                   level == run_frame::LOGGING_LEVEL_OFF);
        FUZZ_CHECK(!cli_args.skip_saves);
        if (args.empty()) {
            FUZZ_CHECK(!cli_args.cli_mode && cli_args.preset_name.empty() && cli_args.n_random_favs == 0 &&
                       cli_args.logging_level == run_frame::LOGGING_LEVEL_OFF);
        }
    } catch (const run_frame::RunEnded& ended) {
        // Help (status 0, on standard output) or invalid options (status 2,
        // the usage on standard error).
        FUZZ_CHECK(ended.status == 0 || ended.status == 2);
        if (ended.status == 0) FUZZ_CHECK(!ended.out_text.empty() && ended.err_text.empty());
        if (ended.status == 2) FUZZ_CHECK(ended.out_text.empty() && !ended.err_text.empty());
        FUZZ_CHECK(!args.empty());
    } catch (const std::exception&) {
        // Only the payload fails this way, so a payload option was given.
        FUZZ_CHECK(std::any_of(args.begin(), args.end(), [](const std::string& a) { return a.starts_with("--p"); }));
    }
    return 0;
}
