#include <exception>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "command_entry/commands.hpp"
#include "package_catalogue/catalogue.hpp"
#include "package_catalogue/dependencies.hpp"
#include "package_catalogue/favourites.hpp"
#include "package_catalogue/resolution.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "run_frame/constants.hpp"
#include "run_frame/guard.hpp"
#include "run_frame/result.hpp"
#include "run_frame/text.hpp"
#include "thin_builder/thin_build.hpp"

namespace command_entry {

using run_frame::CliArgs;
using run_frame::Config;
using run_frame::DesiredFilesCli;
using run_frame::DEV_EXECUTABLE_VARIABLE;
using run_frame::guarded;
using run_frame::guarded_log;
using run_frame::json;
using run_frame::return_success;
using run_frame::text_form;
using run_frame::TruncatingLogger;
using run_frame::version;

namespace {

// The payload keeps its list fields as sent; a value that is no list cannot be
// counted or taken apart.
const json& entries_of(const json& list, const char* field) {
    if (!list.is_array()) {
        throw std::runtime_error(std::string("the payload's ") + field + " is not a list but " + list.type_name() +
                                 ": " + text_form(list));
    }
    return list;
}

// The message is completed by the prefix of the enclosing step, so a number among the requests is
// reported as "Get var version error: Invalid var reference ...".
std::string reference_text(const json& reference) {
    if (!reference.is_string()) {
        throw std::runtime_error("Invalid var reference " + text_form(reference) + " (" + reference.type_name() +
                                 "): a var reference must be a text");
    }
    return reference.get<std::string>();
}

}  // namespace

void command_create_thin(CliArgs& cli_args, const Config& config, const package_catalogue::ScannedVars& orig_vars,
                         TruncatingLogger& logger, const RunEnvironment& env) {
    guarded("Create or update Thin VaM error: ", logger, [&] {
        DesiredFilesCli& desired_files_cli = cli_args.desired_files_cli;
        logger.info("Command: Create or update Thin VaM");

        const std::size_t total_vars_n =
            entries_of(desired_files_cli.favorites_var, "favorites_var").size() +
            entries_of(desired_files_cli.default_plugins_var, "default_plugins_var").size() +
            entries_of(desired_files_cli.selected_var_files_var, "selected_var_files_var").size();
        logger.info("Files to include in Thin VaM (" + std::to_string(total_vars_n) + " var files, " +
                    std::to_string(entries_of(desired_files_cli.saves_files, "saves_files").size()) + " saves files, " +
                    std::to_string(entries_of(desired_files_cli.appearance_presets, "appearance_presets").size()) +
                    " appearance presets): " + desired_files_cli.text_form());

        if (cli_args.n_random_favs != 0) {
            guarded_log("Failed to select randomized favs: ", logger, [&] {
                const json& favourites = entries_of(desired_files_cli.favorites_var, "favorites_var");
                const std::vector<json> fav_files_in(favourites.begin(), favourites.end());
                desired_files_cli.favorites_var = json(package_catalogue::get_random_scenes_subset(
                    fav_files_in, cli_args, orig_vars, logger, env.random_seed));
            });
        }

        // Requests stay JSON values until the resolution: one that is not a
        // text fails there, with that step's prefix.
        std::set<json> desired_vars_cli;
        guarded("Get vars from desired arguments error: ", logger, [&] {
            std::set<json> var_files_set;
            for (const json* list : {&desired_files_cli.favorites_var, &desired_files_cli.default_plugins_var,
                                     &desired_files_cli.selected_var_files_var}) {
                for (const json& entry : entries_of(*list, "request list")) var_files_set.insert(entry);
            }
            logger.info("Files total " + std::to_string(var_files_set.size()) + ", 0, 0");
            desired_vars_cli = var_files_set;
            logger.info("Unique " + std::to_string(desired_vars_cli.size()));
        });

        // The closure's availability index is made meanwhile, beside the
        // catalogue's tables that the resolution makes; joined at the end.
        std::jthread search_made;
        if (total_vars_n != 0) {
            try {
                search_made = std::jthread([&orig_vars] {
                    try {
                        package_catalogue::prepare_dependency_search(orig_vars);
                    } catch (...) {
                        // Made, or failed again, at the closure's first question.
                    }
                });
            } catch (const std::system_error&) {
                // No thread to be had: made at the first question.
            }
        }

        std::vector<std::string> base_files;
        guarded("Get var version error: ", logger, [&] {
            logger.info("Getting var versions for " + std::to_string(desired_vars_cli.size()) + " files, in " +
                        std::to_string(orig_vars.var_list.size()) + " available files");
            std::set<std::string> desired_vars;
            for (const json& reference : desired_vars_cli) desired_vars.insert(reference_text(reference));
            base_files = package_catalogue::get_exact_or_latest_vars(desired_vars, orig_vars);
        });

        package_catalogue::Dependencies deps;
        guarded("Find dependencies error: ", logger, [&] {
            logger.info("Files that are available and will be included (" + std::to_string(base_files.size()) +
                        "): " + text_form(json(base_files)));
            deps = package_catalogue::Dependencies();
            deps.reader_threads = config.worker_threads;
            package_catalogue::read_dependencies_ahead(deps, base_files, orig_vars);
            try {
                std::set<std::string> vars_deps_link =
                    package_catalogue::find_dependencies(deps, base_files, orig_vars, cli_args, logger);
                while (!vars_deps_link.empty()) {
                    const std::vector<std::string> next(vars_deps_link.begin(), vars_deps_link.end());
                    vars_deps_link = package_catalogue::find_dependencies(deps, next, orig_vars, cli_args, logger);
                }
            } catch (...) {
                deps.reads_ahead.reset();  // nothing more is read for a closure that failed
                throw;
            }
            deps.reads_ahead.reset();
        });

        guarded("Copy/link error: ", logger, [&] {
            logger.info("Starting copy/link");
            thin_builder::start_copy_or_link(config, deps, cli_args, logger);
        });

        json thin_contents = json::object();
        const bool gathered = guarded_log("Gather Thin contents error: ", logger, [&] {
            const json all_vars(std::vector<std::string>(deps.vars_to_link.begin(), deps.vars_to_link.end()));
            thin_contents["all_vars"] = all_vars;
            thin_contents["missing_deps"] = json(deps.missing_deps_per_var);
            logger.info("Thin contents vars (" + std::to_string(deps.vars_to_link.size()) +
                        "): " + text_form(all_vars));
        });
        if (!gathered) thin_contents = json::object();

        const auto dev = env.environment.find(std::string(DEV_EXECUTABLE_VARIABLE));
        if (dev != env.environment.end() && !dev->second.empty()) {
            logger.info(std::string(DEV_EXECUTABLE_VARIABLE) + " " + dev->second);
            const std::string contents_path =
                platform::join(config.vam_path, "VaM_Palimor_" + std::string(version) + "_thin_contents.json");
            // Replaced, not written through: the name may be a link or a
            // second name of another file.
            platform::replace_text_file(contents_path,
                                        thin_contents.dump(4, ' ', false, json::error_handler_t::replace));
        }

        return_success(thin_contents, logger);
    });
    std::terminate();  // not reached: the guard either reports success or failure
}

}  // namespace command_entry
