#include "package_catalogue/favourites.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/walk.hpp"
#include "platform/zip_archive.hpp"
#include "run_frame/guard.hpp"
#include "run_frame/text.hpp"

namespace package_catalogue {

namespace {

constexpr std::string_view kMarkerSuffix = ".fav";
constexpr std::string_view kScenePrefix = "saves/scene/";

bool is_marker_name(std::string_view name) { return name.ends_with(kMarkerSuffix); }

// The candidate file names (name_and_version + ".var") that the markers below
// the preferences folder name: the first component of each marker's path. A
// marker directly in the folder is its own first component. Only names are
// read, and only real folders are walked into: links and junctions to
// folders are left alone, and an entry that leads to a folder is never a
// marker. Below a first component the walk ends at its first marker, since
// one marker names the package as well as many. A folder that cannot be
// listed holds nothing.
class MarkerSearch final : public platform::WalkVisitor {
public:
    explicit MarkerSearch(const std::string& root) : root_(root) {}

    std::vector<std::size_t> visit(platform::WalkFolder& folder,
                                   const std::vector<platform::WalkEntry>& entries) override {
        const bool at_root = folder.path().size() == root_.size();
        if (!at_root) {
            // The first component of the folder's path below the root.
            const std::string rest = folder.path().substr(root_.size() + 1);
            current_ = rest.substr(0, rest.find(platform::sep)) + ".var";
            if (candidates_.count(current_)) return {};
        }
        std::vector<std::size_t> sub_folders;
        for (const auto& entry : entries) {
            if (entry.kind == platform::WalkEntry::Kind::folder) {
                if (!entry.link) sub_folders.push_back(entry.position);
            } else if (is_marker_name(entry.name)) {
                if (at_root) {
                    candidates_.insert(std::string(entry.name) + ".var");
                } else {
                    candidates_.insert(current_);
                    return {};
                }
            }
        }
        return sub_folders;
    }
    void unlistable(const std::string&, const platform::FsError&) override {}

    std::set<std::string> candidates_;

private:
    const std::string& root_;
    std::string current_;
};

std::set<std::string> marker_candidates(const std::string& prefs_folder) {
    MarkerSearch search(prefs_folder);
    platform::walk(prefs_folder, platform::WalkOptions{platform::LinkPolicy::skip}, search);
    return std::move(search.candidates_);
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
                                const ScannedVars& orig_vars, run_frame::TruncatingLogger& logger,
                                std::optional<std::uint64_t> random_seed) {
    DesiredFiles desired_files;
    if (!cli_args.include_favorites) return desired_files;

    run_frame::guarded_log("Failed to get user favorites: ", logger, [&] {
        std::set<std::string> favourites;
        for (const std::string& candidate : marker_candidates(config.addon_packages_file_prefs_path)) {
            if (const auto relpath = orig_vars.dotvar_to_relpath_map.find(candidate)) {
                favourites.emplace(*relpath);
            }
        }
        desired_files.fav_files.assign(favourites.begin(), favourites.end());

        if (cli_args.n_random_favs != 0) {
            run_frame::guarded_log("Failed to select randomized favs: ", logger, [&] {
                desired_files.fav_files =
                    get_random_scenes_subset(desired_files.fav_files, cli_args, orig_vars, logger, random_seed);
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
                                     const ScannedVars& orig_vars, run_frame::TruncatingLogger& logger,
                                     std::optional<std::uint64_t> random_seed) {
    std::set<std::string> favs_with_scenes;
    if (fav_files_in.empty()) return {};

    std::vector<Favourite> shuffled = fav_files_in;
    std::mt19937_64 engine = random_seed ? std::mt19937_64(*random_seed) : fresh_engine();
    std::shuffle(shuffled.begin(), shuffled.end(), engine);

    for (const Favourite& favourite : shuffled) {
        try {
            const std::string& key = key_of(favourite);
            const std::optional<std::string> path = orig_vars.var_to_path_map.find(key);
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
                                                  const run_frame::CliArgs& cli_args, const ScannedVars& orig_vars,
                                                  run_frame::TruncatingLogger& logger,
                                                  std::optional<std::uint64_t> random_seed) {
    return pick_scenes(fav_files_in, cli_args.n_random_favs, orig_vars, logger, random_seed);
}

std::vector<std::string> get_random_scenes_subset(const std::vector<run_frame::json>& fav_files_in,
                                                  const run_frame::CliArgs& cli_args, const ScannedVars& orig_vars,
                                                  run_frame::TruncatingLogger& logger,
                                                  std::optional<std::uint64_t> random_seed) {
    return pick_scenes(fav_files_in, cli_args.n_random_favs, orig_vars, logger, random_seed);
}

}  // namespace package_catalogue
