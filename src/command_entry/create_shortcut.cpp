#include <exception>

#include "command_entry/commands.hpp"
#include "run_frame/guard.hpp"
#include "run_frame/result.hpp"
#include "thin_builder/shortcuts.hpp"

namespace command_entry {

using run_frame::CliArgs;
using run_frame::Config;
using run_frame::guarded;
using run_frame::return_success;
using run_frame::TruncatingLogger;

void command_create_shortcut(const CliArgs& cli_args, const Config& config, TruncatingLogger& logger) {
    guarded("Create shortcut error: ", logger, [&] {
        logger.info("Command: Create shortcut");
        thin_builder::generate_shortcuts(config, /*all_shortcuts=*/false, cli_args.shortcut_desktop,
                                         cli_args.shortcut_openvr, cli_args.shortcut_exe, cli_args.shortcut_output_path,
                                         cli_args.preset_name);
        return_success("", logger);
    });
    std::terminate();  // not reached: the guard either reports success or failure
}

}  // namespace command_entry
