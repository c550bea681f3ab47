#include "command_entry/run_log.hpp"

#include <optional>
#include <string>

#include "platform/paths.hpp"
#include "run_frame/constants.hpp"
#include "run_frame/text.hpp"

namespace command_entry {

using run_frame::CliArgs;
using run_frame::Config;
using run_frame::json;
using run_frame::text_form;
using run_frame::TruncatingLogger;
using run_frame::version;

namespace {

json optional_text(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

}  // namespace

TruncatingLogger open_run_log(const CliArgs& cli_args, const RunEnvironment& env) {
    const std::string log_path = platform::join(platform::make_absolute(env.system_drive_root), "VaM_Palimor_logs",
                                                "VaM_Palimor_" + std::string(version) + "_log_B.txt");
    return TruncatingLogger(log_path, cli_args.logging_level, *env.err);
}

void write_run_header(TruncatingLogger& logger, const CliArgs& cli_args, const Config& config) {
    logger.info("\n\n\n" + std::string(80, '*'));
    logger.info("VaM Palimor version: " + std::string(version));
    json shown = json::object();
    shown["VaM Path"] = optional_text(cli_args.vam_path);
    shown["VaM Thin Path"] = optional_text(cli_args.vam_thin_path);
    shown["Exclude vars with missing deps"] = cli_args.exclude_vars_missing_deps;
    shown["Copy files"] = config.copy_files;
    shown["Command"] = optional_text(cli_args.cli_mode);
    shown["Include Favorites"] = cli_args.include_favorites;
    shown["Include User Default Plugins"] = cli_args.include_user_default_plugins;
    shown["Preset name"] = cli_args.preset_name;
    logger.info("Configuration: " + text_form(shown));
    logger.info("Drive containing " + config.vam_path + " is NTFS: " + (config.is_ntfs ? "True" : "False") + " " +
                (config.is_ntfs ? "" : " . Thin VaM updating will be slower and it will utilize extra disk space."));
}

}  // namespace command_entry
