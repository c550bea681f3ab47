#include "command_entry/installation_check.hpp"

#include <algorithm>
#include <string>

#include "platform/fs.hpp"
#include "run_frame/guard.hpp"
#include "run_frame/result.hpp"
#include "run_frame/text.hpp"

namespace command_entry {

using run_frame::Config;
using run_frame::guarded;
using run_frame::return_failure;
using run_frame::to_lower_for_ascii_comparison;
using run_frame::TruncatingLogger;

void check_installation(const Config& config, TruncatingLogger& logger) {
    guarded("Config check error: ", logger, [&] {
        const auto names = platform::list_dir(config.vam_path);
        const bool listed = std::any_of(names.begin(), names.end(), [](const std::string& name) {
            return to_lower_for_ascii_comparison(name) == "vam.exe";
        });
        if (!listed || !platform::is_regular_file(config.vam_exe_path)) {
            return_failure("config_error",
                           "ERROR: Running in " + config.vam_path +
                               " and can not find VaM.exe here. Is this the right VaM installation folder? If not, "
                               "run again and pick the correct folder that contains VaM.exe",
                           logger);
        }
        logger.info("Config check done");
    });
}

}  // namespace command_entry
