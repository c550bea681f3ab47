#include <exception>
#include <memory>
#include <string>

#include "command_entry/commands.hpp"
#include "command_entry/config.hpp"
#include "command_entry/installation_check.hpp"
#include "command_entry/options.hpp"
#include "command_entry/run_environment.hpp"
#include "package_catalogue/catalogue.hpp"
#include "platform/fs.hpp"
#include "run_frame/error_kind.hpp"
#include "run_frame/result.hpp"
#include "run_frame/text.hpp"

namespace command_entry {

using run_frame::CliArgs;
using run_frame::Config;
using run_frame::error_kind;
using run_frame::json;
using run_frame::RunEnded;
using run_frame::text_form;
using run_frame::TruncatingLogger;

namespace {

void main_run(const RunEnvironment& env) {
    CliArgs cli_args = parse_cli_arguments(env);
    ConfiguredRun configured = get_config(cli_args, env);
    const Config& config = configured.config;
    TruncatingLogger& logger = configured.logger;

    check_installation(config, logger);
    logger.info("Searching .var files in " + config.addon_packages_path);
    // A missing AddonPackages ends the run here: by its listing when the
    // record shows it, else by the scan, so that no record means no second
    // listing of a folder of thousands of packages.
    const bool listed = logger.writes_info();
    if (listed) {
        const auto listing = platform::list_dir(config.addon_packages_path);
        logger.info("Contents of " + config.addon_packages_path + " : " + text_form(json(listing)));
    }
    const package_catalogue::ScannedVars orig_vars = package_catalogue::find_var_paths(config, !listed);

    if (!cli_args.cli_mode) return;
    const std::string& mode = *cli_args.cli_mode;
    if (mode == "get-var-list") command_get_var_list(cli_args, config, orig_vars, logger, env.random_seed);
    if (mode == "create-thin") command_create_thin(cli_args, config, orig_vars, logger, env);
    if (mode == "delete-thin") command_delete_thin(config, logger);
    if (mode == "create-shortcut") command_create_shortcut(cli_args, config, logger);
    if (mode == "unhide-files") command_unhide_files(config, logger);
}

}  // namespace

int run(const RunEnvironment& env) {
    try {
        main_run(env);
        return 0;
    } catch (const RunEnded& ended) {
        *env.out << ended.out_text;
        env.out->flush();
        *env.err << ended.err_text;
        env.err->flush();
        return ended.status;
    } catch (const std::exception& e) {
        // An error outside every guarded step: no result line.
        *env.err << "Traceback (outermost step first):\n  run\n" << error_kind(e) << ": " << e.what() << '\n';
        env.err->flush();
        return 1;
    }
}

}  // namespace command_entry
