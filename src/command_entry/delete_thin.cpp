#include "command_entry/commands.hpp"
#include "platform/fs.hpp"
#include "run_frame/result.hpp"
#include "thin_builder/removal.hpp"

namespace command_entry {

using run_frame::Config;
using run_frame::return_success;
using run_frame::TruncatingLogger;

void command_delete_thin(const Config& config, TruncatingLogger& logger) {
    logger.info("'DELETING Thin folder': " + config.vam_thin_path);
    // One run at a time on a Thin VaM; a second one fails here, unchanged.
    const platform::RunLock lock(config.vam_thin_path);
    // The guard alone accepts the main installation after a link build (its
    // VaM.exe then has two names), so overlap is refused first.
    thin_builder::refuse_thin_path_overlapping_main(config, logger);
    thin_builder::remove_thin_dir(config.vam_thin_path, ".", config.vam_exe_path, logger);
    return_success(config.vam_thin_path, logger);
}

}  // namespace command_entry
