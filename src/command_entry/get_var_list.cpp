#include <exception>
#include <string>

#include "command_entry/commands.hpp"
#include "package_catalogue/favourites.hpp"
#include "run_frame/constants.hpp"
#include "run_frame/guard.hpp"
#include "run_frame/result.hpp"
#include "run_frame/text.hpp"

namespace command_entry {

using run_frame::CliArgs;
using run_frame::Config;
using run_frame::guarded;
using run_frame::guarded_log;
using run_frame::json;
using run_frame::LOGGING_LEVEL_OFF;
using run_frame::return_success;
using run_frame::text_form;
using run_frame::TruncatingLogger;

namespace {

// Takes the user and favourites from the JSON object and the rest from the search result, so both
// arguments must come from the same search.
void log_summary(const package_catalogue::DesiredFiles& desired_files, const json& var_lists,
                 TruncatingLogger& logger) {
    // Indexing a const JSON object does not add a missing key, so "favorites" and "user" must
    // already be present.
    const json& favorites = var_lists["favorites"];
    logger.info("User: " + var_lists["user"].get<std::string>());
    logger.info("User favorites (" + std::to_string(desired_files.fav_files.size()) + "): " + text_form(favorites));
    logger.info("User default plugins (0): " + text_form(json::array()));
    logger.info("User saves (" + std::to_string(desired_files.saves_paths.size()) +
                "): " + text_form(desired_files.saves_paths));
    logger.info("User appearances (" + std::to_string(desired_files.appearances_paths.size()) +
                "): " + text_form(desired_files.appearances_paths));
    logger.info("User vars (0): " + text_form(json::object()));
}

}  // namespace

void command_get_var_list(const CliArgs& cli_args, const Config& config,
                          const package_catalogue::ScannedVars& orig_vars, TruncatingLogger& logger,
                          std::optional<std::uint64_t> random_seed) {
    guarded("Get var list error: ", logger, [&] {
        logger.info("Command: Get var list");

        package_catalogue::DesiredFiles desired_files;
        desired_files = guarded("Find files error: ", logger, [&] {
            return package_catalogue::find_desired_files(config, cli_args, orig_vars, logger, random_seed);
        });

        const json var_lists = guarded("Var structure error: ", logger, [&] {
            json data = json::object();
            data["user"] = "";
            data["favorites"] = desired_files.fav_files;
            data["user_default_plugins"] = json::array();
            data["saves_paths"] = desired_files.saves_paths;
            data["saves_fav_paths"] = desired_files.saves_fav_paths;
            data["appearances_paths"] = desired_files.appearances_paths;
            data["appearances_fav_paths"] = desired_files.appearances_fav_paths;
            data["all_vars"] = json::object();
            return data;
        });

        if (cli_args.logging_level != LOGGING_LEVEL_OFF) {
            guarded_log("Get var list log summary error: ", logger,
                        [&] { log_summary(desired_files, var_lists, logger); });
        }

        return_success(var_lists, logger);
    });
    std::terminate();  // not reached: the guard either reports success or failure
}

}  // namespace command_entry
