/*
 * Runs the shortcut command as one guarded step that hands the chosen options to the thin builder
 * and then ends the run.
 */
#include <exception>

#include "command_entry/commands.hpp"
#include "command_entry/guard.hpp"
#include "command_entry/result.hpp"
#include "thin_builder/shortcuts.hpp"

namespace command_entry {

void command_create_shortcut(const CliArgs& cli_args, const Config& config, TruncatingLogger& logger) {
    guarded("Create shortcut error: ", logger, [&] {
        logger.info("Command: Create shortcut");
        thin_builder::generate_shortcuts(config, /*all_shortcuts=*/false, cli_args.shortcut_desktop,
                                         cli_args.shortcut_openvr, cli_args.shortcut_exe,
                                         cli_args.shortcut_output_path, cli_args.preset_name);
        // Success is reported inside the guard, which catches only std::exception, so ending the
        // run here is not turned into a failure.
        return_success("", logger);
    });
    std::terminate();  // not reached: the guard either reports success or failure
}

}  // namespace command_entry
