#include "thin_builder/thin_build.hpp"

#include <exception>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "run_frame/guard.hpp"
#include "run_frame/parallel.hpp"
#include "run_frame/text.hpp"
#include "thin_builder/linking.hpp"
#include "thin_builder/removal.hpp"

namespace thin_builder {

namespace {

std::string parent_folder(const std::string& path) {
    const std::size_t slash = path.find_last_of(platform::sep);
    // A name without a separator has "." as its parent; "A/b.var" with "/" as separator gives "A".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

bool is_carried_from_vam(const std::string& name) {
    const std::string lower = run_frame::to_lower_for_ascii_comparison(name);
    return lower != "addonpackages" && lower != "saves" && lower.rfind("vam_palimor", 0) != 0;
}

bool is_carried_from_saves(const std::string& name) {
    return run_frame::to_lower_for_ascii_comparison(name) != "scene";
}

void start_copy_or_link(const run_frame::Config& config, const package_catalogue::Dependencies& deps,
                        const run_frame::CliArgs& cli_args, run_frame::TruncatingLogger& logger) {
    using run_frame::guarded;
    const std::string& vam_path = config.vam_path;
    const std::string& vam_thin_path = config.vam_thin_path;

    // Held until the build ends: a second run on this Thin VaM meanwhile
    // fails at once instead of interleaving its removals and links with ours.
    std::optional<platform::RunLock> lock;
    guarded("Error removing previous state: ", logger, [&] {
        lock.emplace(vam_thin_path);
        // Before anything is removed or created: a Thin VaM path that overlaps
        // the main installation would have the build remove or fill it.
        refuse_thin_path_overlapping_main(config, logger);
        if (platform::exists(vam_thin_path)) remove_thin_dir(vam_thin_path, ".", config.vam_exe_path, logger);
        if (!platform::exists(vam_thin_path)) platform::create_directories(vam_thin_path);
    });

    guarded("Error writing warning file: ", logger, [&] {
        // The folder is new: a name already there was put there by someone
        // else, and is not written through.
        platform::create_new_file(platform::join(vam_thin_path, WARNING_FILE_NAME), cli_args.preset_name);
    });

    if (config.copy_files) {
        guarded("Error copying from VaM: ", logger, [&] {
            for (const std::string& name : platform::list_dir(vam_path)) {
                if (!is_carried_from_vam(name)) continue;
                const std::string src = platform::join(vam_path, name);
                const std::string dst = platform::join(vam_thin_path, name);
                if (platform::is_directory(src)) {
                    platform::copy_tree(src, dst);
                } else {
                    platform::copy_file_keep_times(src, dst);
                }
            }
        });
    } else {
        guarded("Copy/link non-AddonPackages error: ", logger, [&] {
            std::vector<std::string> vam_install_contents;
            for (const std::string& name : platform::list_dir(vam_path)) {
                if (is_carried_from_vam(name)) vam_install_contents.push_back(name);
            }
            link_list_of_files_or_dirs(vam_install_contents, vam_path, vam_thin_path, logger);
        });
    }

    guarded("Error deleting AddonPackages: ", logger, [&] {
        if (platform::exists(config.addon_packages_thin_path)) {
            logger.error("AddonPackages already existed in Thin VaM");
            delete_dir_or_link(config.addon_packages_thin_path, "..", config.vam_exe_path, logger);
        }
        platform::create_directories(config.addon_packages_thin_path);
    });

    guarded("Error copy/link var files: ", logger, [&] { copy_or_link_var_files(config, deps, logger); });

    guarded("Error creating Saves folder: ", logger, [&] {
        const std::string vam_saves_path = platform::join(vam_path, "Saves");
        const std::string vam_thin_saves_path = platform::join(vam_thin_path, "Saves");
        logger.info("Creating Saves");
        if (platform::exists(vam_thin_saves_path)) {
            logger.error("Saves already existed in Thin VaM");
            delete_dir_or_link(vam_thin_saves_path, "..", config.vam_exe_path, logger);
        }
        platform::create_directories(vam_thin_saves_path);
        std::vector<std::string> vam_saves_contents;
        for (const std::string& name : platform::list_dir(vam_saves_path)) {
            if (is_carried_from_saves(name)) vam_saves_contents.push_back(name);
        }
        // Linked in copy mode too: Saves is shared with the main installation.
        link_list_of_files_or_dirs(vam_saves_contents, vam_saves_path, vam_thin_saves_path, logger);
    });
}

void copy_or_link_var_files(const run_frame::Config& config, const package_catalogue::Dependencies& deps,
                            run_frame::TruncatingLogger& logger) {
    const bool copy = config.copy_files;
    // No fallback from a hard link to a copy here: a package that cannot be
    // linked ends the build.
    auto operation = copy ? &platform::copy_file_keep_times : &platform::hard_link;
    logger.info("Copy or link: " + std::string(copy ? "copy keeping timestamps" : "hard link") + " " +
                std::to_string(deps.vars_to_link.size()) + " var files");

    // The folders first, in the packages' order, each made once: most
    // packages share a few folders, and the Thin VaM's AddonPackages is new
    // and made already. A folder that cannot be made ends the build at its
    // package.
    const std::vector<std::string> relpaths(deps.vars_to_link.begin(), deps.vars_to_link.end());
    std::unordered_set<std::string> folders_made{config.addon_packages_thin_path};
    std::size_t placeable = relpaths.size();
    std::exception_ptr folder_failure;
    for (std::size_t i = 0; i < relpaths.size(); ++i) {
        std::string folder = parent_folder(platform::join(config.addon_packages_thin_path, relpaths[i]));
        if (folders_made.count(folder)) continue;
        try {
            platform::create_directories(folder);
        } catch (const std::exception&) {
            folder_failure = std::current_exception();
            placeable = i;
            break;
        }
        folders_made.insert(std::move(folder));
    }

    // On several threads, each placing what nobody else places: copies side
    // by side, where the disk's work and the system's copying overlap. New
    // names in one folder wait for each other (the file system locks the
    // folder for each), so the hard links into the top folder, where most
    // packages are, are made on one thread and those into sub-folders on the
    // others meanwhile. The first failure in the packages' order is the one
    // reported, as if they had been placed one by one.
    std::vector<std::exception_ptr> failures(placeable);
    const auto place = [&](std::size_t i) {
        try {
            operation(platform::join(config.addon_packages_path, relpaths[i]),
                      platform::join(config.addon_packages_thin_path, relpaths[i]));
        } catch (const std::exception&) {
            failures[i] = std::current_exception();
        }
    };
    if (copy) {
        run_frame::for_each_index(placeable, config.worker_threads, place);
    } else {
        std::vector<std::size_t> on_top;
        std::vector<std::size_t> below;
        for (std::size_t i = 0; i < placeable; ++i) {
            (relpaths[i].find(platform::sep) == std::string::npos ? on_top : below).push_back(i);
        }
        // Job 0 is the top folder's links, one after the other.
        run_frame::for_each_index(1 + below.size(), config.worker_threads, [&](std::size_t job) {
            if (job != 0) return place(below[job - 1]);
            for (const std::size_t i : on_top) place(i);
        });
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
    if (folder_failure) std::rethrow_exception(folder_failure);
}

}  // namespace thin_builder
