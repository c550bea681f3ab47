// The payload file: any bytes as its content, read through the option
// parser's --payload-path.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "command_entry/options.hpp"
#include "command_entry/payload.hpp"
#include "fuzz_support.hpp"
#include "platform/fs.hpp"
#include "run_frame/result.hpp"

namespace {

const fuzz_support::ScratchFolder& scratch() {
    static const fuzz_support::ScratchFolder folder;
    return folder;
}

// The program's own limit: a payload nested deeper is refused.
constexpr int kMaxPayloadDepth = 512;

// Whether the bytes make a payload record: one JSON object with field names
// only. JSON text holds no NUL byte.
bool makes_record(std::string_view bytes) {
    if (bytes.find('\0') != std::string_view::npos) return false;
    try {
        const auto payload =
            run_frame::json::parse(bytes, [](int depth, run_frame::json::parse_event_t, run_frame::json&) {
                if (depth > kMaxPayloadDepth) throw std::runtime_error("too deep");
                return true;
            });
        run_frame::DesiredFilesCli::from_json(payload);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz_support::as_text(data, size);
    const std::string payload_path = scratch().file("payload.json");
    platform::write_file(payload_path, bytes);

    command_entry::RunEnvironment env;
    env.args = {"--payload-path", payload_path};
    env.desktop_folder = scratch().file("Desktop");
    bool parsed = false;
    try {
        const run_frame::CliArgs cli_args = command_entry::parse_cli_arguments(env);
        parsed = true;
        // Both forms of the record can be made from whatever was stored.
        (void)cli_args.desired_files_cli.to_dict();
        (void)cli_args.desired_files_cli.text_form();
        FUZZ_CHECK(cli_args.n_random_favs == command_entry::to_integer(cli_args.desired_files_cli.n_random_favs));
    } catch (const std::exception&) {
        // A payload failure: an error for the caller to report.
    } catch (const run_frame::RunEnded&) {
        // The options are valid, so the run never ends inside the parser.
        FUZZ_CHECK(false);
    }

    // Only a valid UTF-8 JSON object is a payload. The file is deleted once
    // the record is made (even when its count is no integer), and stays when
    // reading or parsing fails.
    const bool record = makes_record(bytes);
    if (parsed) FUZZ_CHECK(record && fuzz_support::is_valid_utf8(bytes));
    FUZZ_CHECK(std::filesystem::exists(payload_path) == !record);
    std::error_code ec;
    std::filesystem::remove(payload_path, ec);
    return 0;
}
