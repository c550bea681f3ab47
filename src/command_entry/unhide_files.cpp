#include <exception>

#include "command_entry/commands.hpp"
#include "platform/fs.hpp"
#include "run_frame/guard.hpp"
#include "run_frame/result.hpp"

namespace command_entry {

using run_frame::Config;
using run_frame::guarded;
using run_frame::return_success;
using run_frame::TruncatingLogger;

void command_unhide_files(const Config& config, TruncatingLogger& logger) {
    guarded("Unhide files error: ", logger, [&] {
        logger.info("Command: Unhide files");
        if (platform::entry_exists(config.files_hidden_path)) {
            unhide_files_hidden(config, logger);
        }
        return_success("", logger);
    });
    std::terminate();  // not reached: the guard either reports success or failure
}

void unhide_files_hidden(const Config& config, TruncatingLogger& logger) {
    // The restore file is the front end's own script; this back end only notes
    // that one is waiting and leaves it untouched.
    logger.info("Restore file present: " + config.files_hidden_path);
}

}  // namespace command_entry
