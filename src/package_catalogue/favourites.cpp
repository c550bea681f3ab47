#include "package_catalogue/favourites.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <random>
#include <stdexcept>
#include <string_view>

#include "run_frame/guard.hpp"
#include "run_frame/text.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/zip_archive.hpp"

namespace package_catalogue {

namespace {

constexpr std::string_view kMarkerSuffix = ".fav";
constexpr std::string_view kScenePrefix = "saves/scene/";

bool is_marker_name(std::string_view name) {
    return name.ends_with(kMarkerSuffix);
}

// Entry names of a folder; a folder that cannot be listed has none.
std::vector<std::string> listing_or_nothing(const std::string& folder) {
    try {
        return platform::list_dir(folder);
    } catch (const platform::FsError&) {
        return {};
    }
}

// Whether a marker lies anywhere below `folder`. Only names are read; the walk
// ends at the first marker since one marker names the package as well as many.
// An entry that leads to a folder is never a marker, and only real folders are
// walked into: links and junctions to folders are left alone.
bool holds_marker(const std::string& folder) {
    const std::vector<std::string> names = listing_or_nothing(folder);
    std::vector<std::string> sub_folders;
    for (const std::string& name : names) {
        const std::string path = platform::join(folder, name);
        if (platform::is_directory(path)) {
            if (!platform::is_link(path)) sub_folders.push_back(path);
        } else if (is_marker_name(name)) {
            return true;
        }
    }
    return std::any_of(sub_folders.begin(), sub_folders.end(), holds_marker);
}

// The candidate file names (name_and_version + ".var") that the markers below
// the preferences folder name: the first component of each marker's path.
std::set<std::string> marker_candidates(const std::string& prefs_folder) {
    std::set<std::string> candidates;
    for (const std::string& name : listing_or_nothing(prefs_folder)) {
        const std::string path = platform::join(prefs_folder, name);
        if (platform::is_directory(path)) {
            if (!platform::is_link(path) && holds_marker(path)) candidates.insert(name + ".var");
        } else if (is_marker_name(name)) {
            // A marker directly in the preferences folder is its own first component.
            candidates.insert(name + ".var");
        }
    }
    return candidates;
}

// Whether any member name, backslashes read as slashes, begins with
// "saves/scene/" in lower case. Folder entries count.
bool holds_scene(const std::vector<std::string>& member_names) {
    return std::any_of(member_names.begin(), member_names.end(), [](std::string name) {
        std::replace(name.begin(), name.end(), '\\', '/');
        return run_frame::to_lower_for_ascii_comparison(name).starts_with(kScenePrefix);
    });
}

// A generator whose whole state comes from the system's entropy source, so
// that every run shuffles afresh and long lists can reach every order.
std::mt19937_64 fresh_engine() {
    std::random_device device;
    std::array<std::uint32_t, std::mt19937_64::state_size * 2> words;
    std::generate(words.begin(), words.end(), [&] { return device(); });
    std::seed_seq seed(words.begin(), words.end());
    return std::mt19937_64(seed);
}

}  // namespace

DesiredFiles find_desired_files(const run_frame::Config& config, const run_frame::CliArgs& cli_args,
                                const ScannedVars& orig_vars, run_frame::TruncatingLogger& logger) {
    DesiredFiles desired_files;
    if (!cli_args.include_favorites) return desired_files;

    run_frame::guarded_log("Failed to get user favorites: ", logger, [&] {
        std::set<std::string> favourites;
        for (const std::string& candidate : marker_candidates(config.addon_packages_file_prefs_path)) {
            if (const std::string* relpath = orig_vars.dotvar_to_relpath_map.find(candidate)) {
                favourites.insert(*relpath);
            }
        }
        desired_files.fav_files.assign(favourites.begin(), favourites.end());

        if (cli_args.n_random_favs != 0) {
            run_frame::guarded_log("Failed to select randomized favs: ", logger, [&] {
                desired_files.fav_files =
                    get_random_scenes_subset(desired_files.fav_files, cli_args, orig_vars, logger);
            });
        }
    });
    return desired_files;
}

namespace {

// The lookup key of a favourite. A payload value that is no text is the key
// of no package, and fails as the lookup of such a key does.
const std::string& key_of(const std::string& favourite) { return favourite; }
const std::string& key_of(const run_frame::json& favourite) {
    if (!favourite.is_string()) {
        throw std::out_of_range("no package with the path " + run_frame::text_form(favourite) +
                                " in AddonPackages: the favourite is not a text but " + favourite.type_name());
    }
    return favourite.get_ref<const std::string&>();
}

// How the error record names a favourite: a text unchanged, any other value
// in its text form.
std::string shown(const std::string& favourite) { return favourite; }
std::string shown(const run_frame::json& favourite) {
    return favourite.is_string() ? favourite.get<std::string>() : run_frame::text_form(favourite);
}

template <typename Favourite>
std::vector<std::string> pick_scenes(const std::vector<Favourite>& fav_files_in, long long n,
                                     const ScannedVars& orig_vars, run_frame::TruncatingLogger& logger) {
    std::set<std::string> favs_with_scenes;
    if (fav_files_in.empty()) return {};

    std::vector<Favourite> shuffled = fav_files_in;
    std::mt19937_64 engine = fresh_engine();
    std::shuffle(shuffled.begin(), shuffled.end(), engine);

    for (const Favourite& favourite : shuffled) {
        try {
            const std::string& key = key_of(favourite);
            const std::string* path = orig_vars.var_to_path_map.find(key);
            if (!path) throw std::out_of_range("no package with the path '" + key + "' in AddonPackages");
            platform::ZipArchive archive(*path);
            const bool scene = holds_scene(archive.member_names());
            archive.close();
            if (scene) favs_with_scenes.insert(key);
        } catch (const std::exception& e) {
            logger.error("Error when opening " + shown(favourite) + " finding scenes: " + e.what());
        }
        if (static_cast<long long>(favs_with_scenes.size()) >= n) break;
    }
    return {favs_with_scenes.begin(), favs_with_scenes.end()};
}

}  // namespace

std::vector<std::string> get_random_scenes_subset(const std::vector<std::string>& fav_files_in,
                                                  const run_frame::CliArgs& cli_args,
                                                  const ScannedVars& orig_vars,
                                                  run_frame::TruncatingLogger& logger) {
    return pick_scenes(fav_files_in, cli_args.n_random_favs, orig_vars, logger);
}

std::vector<std::string> get_random_scenes_subset(const std::vector<run_frame::json>& fav_files_in,
                                                  const run_frame::CliArgs& cli_args,
                                                  const ScannedVars& orig_vars,
                                                  run_frame::TruncatingLogger& logger) {
    return pick_scenes(fav_files_in, cli_args.n_random_favs, orig_vars, logger);
}

}  // namespace package_catalogue
