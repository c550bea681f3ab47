#include "generator.hpp"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/fs.hpp"
#include "platform/paths.hpp"

namespace bench {

namespace {

using json = nlohmann::ordered_json;

// Raise whenever the generated files change for the same parameters, so that
// cached installations are made anew.
constexpr int kGeneratorRevision = 1;

// The standard fixes mt19937_64's output but not the distributions' (they
// differ between libraries), so the draws are made here from raw words.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : engine_(seed) {}
    // Gives 0 to n - 1. For n == 0 it returns 0 without taking a word from the engine, so such a
    // call does not shift later draws.
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : engine_() % n; }
    // The shift leaves 53 bits, as many as a double holds exactly, so the result is at least 0 and
    // strictly below 1. plan_dependencies relies on the upper bound to stay inside its index
    // range.
    double unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    // The list must not be empty: below(0) is 0, and there would be no element to refer to.
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[below(items.size())];
    }

private:
    std::mt19937_64 engine_;
};

const std::vector<std::string> kSyllables{
    "ka", "ri", "mo",  "zen", "ta", "lu", "vy",  "nor", "el",  "sa",  "do",  "mi",  "rex", "an",  "bel", "cor",
    "da", "fi", "gor", "ha",  "is", "jo", "kel", "lo",  "mar", "nix", "ob",  "pra", "qui", "ros", "sun", "tek",
    "ul", "vo", "wyn", "xa",  "yu", "zo", "ael", "bri", "cy",  "dre", "eon", "fay", "gla", "hex"};
const std::vector<std::string> kCategories{"Look", "Scene",   "Hair",        "Clothing", "Morphs", "Plugin",
                                           "Pose", "Texture", "Environment", "Sound",    "Assets", "Skin"};

// Both bounds are included: with 2 and 3, below(2) adds 0 or 1 syllable to 2. The minimum must be
// at least 1 so that there is a first letter to raise.
std::string word(Rng& rng, int min_syllables, int max_syllables) {
    const int count = min_syllables + static_cast<int>(rng.below(max_syllables - min_syllables + 1));
    std::string text;
    for (int i = 0; i < count; ++i) text += rng.pick(kSyllables);
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

struct PackageName {
    std::string creator;
    std::string name;
    // In rising order without repeats, so back() is the newest.
    std::vector<int> versions;
    std::string folder;  // below AddonPackages, platform separators; empty at the top
};

// One archive to write. It refers to its package by index, so the list of names must keep its
// order while these are in use.
struct VarFile {
    int package = 0;  // index into the package names
    int version = 0;
    std::string relpath;
    std::vector<std::string> dependencies;
    bool scene = false;
};

// Gives for example Ka.Look_Ri.3. The archive's file name, its marker folder and its entry in the
// request list are all made from this, which keeps them in step.
std::string name_and_version(const PackageName& package, int version) {
    return package.creator + "." + package.name + "." + std::to_string(version);
}

// Filler that compresses like real content, neither all alike nor random.
std::string filler(Rng& rng, std::size_t size) {
    std::string text;
    // The last round can start one character short and add a syllable of 3, a separator and 5
    // digits, ending 8 over the size. The spare 16 therefore avoids a reallocation, and the final
    // resize cuts the excess.
    text.reserve(size + 16);
    while (text.size() < size) {
        text += rng.pick(kSyllables);
        text += rng.chance(0.15) ? '\n' : ' ';
        if (rng.chance(0.05)) text += std::to_string(rng.below(100000));
    }
    text.resize(size);
    return text;
}

std::string meta_json(const PackageName& package, const VarFile& file, Rng& rng,
                      const std::vector<std::string>& members) {
    // Starts as an object, so a package without dependencies gets {} and not null.
    json dependencies = json::object();
    for (const auto& name : file.dependencies) {
        // The inner object stays empty: only direct dependencies are recorded, not those of the
        // dependency.
        dependencies[name] = {{"licenseType", rng.chance(0.5) ? "CC BY" : "FC"}, {"dependencies", json::object()}};
    }
    json meta = {
        {"licenseType", rng.chance(0.7) ? "CC BY" : "PC"},
        {"creatorName", package.creator},
        {"packageName", package.name},
        {"standardReferenceVersionOption", "Latest"},
        {"scriptReferenceVersionOption", "Exact"},
        {"description", filler(rng, 60 + rng.below(300))},
        {"credits", ""},
        {"instructions", ""},
        {"promotionalLink", ""},
        {"programVersion", "1.22.0.3"},
        {"contentList", members},
        {"dependencies", dependencies},
        {"customOptions", {{"preloadMorphs", "false"}}},
        {"hadReferenceIssues", "false"},
        {"referenceIssues", json::array()},
    };
    return meta.dump(3);
}

void write_archive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) throw std::runtime_error("cannot create " + path);
    for (const auto& [name, content] : members) {
        // With 0 as the third argument libzip neither copies nor frees the buffer. The data is
        // read in zip_close, so the members must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer_create(content.data(), content.size(), 0, nullptr);
        const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // A successful zip_file_add takes over the source, so it is freed here only when
            // adding failed.
            if (source) zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + name + " to " + path);
        }
        // A fixed time keeps the archives the same from one generation to the next.
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), 1700000000, 0);
    }
    // The archive is written out at this point, so a full disk shows up here. After a failed close
    // the handle is still open and has to be discarded.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write " + path);
    }
}

// One package file: its members decided by its own generator, so that the
// files can be written in any order, by any number of threads.
void write_var_file(const std::string& addon, const std::vector<PackageName>& names, const VarFile& file,
                    std::uint64_t seed) {
    Rng rng(seed);
    const PackageName& package = names[file.package];
    std::vector<std::pair<std::string, std::string>> members;
    if (file.scene) {
        members.push_back({"Saves/scene/" + package.name + ".json", filler(rng, 400 + rng.below(1200))});
        members.push_back({"Saves/scene/" + package.name + ".jpg", filler(rng, 600)});
    } else {
        const std::string base = "Custom/Atom/Person/" + rng.pick(kCategories) + "/" + package.creator + "/";
        members.push_back({base + package.name + ".vap", filler(rng, 300 + rng.below(900))});
        if (rng.chance(0.5)) members.push_back({base + package.name + ".jpg", filler(rng, 500)});
    }
    std::vector<std::string> names_in_archive;
    names_in_archive.reserve(members.size());
    for (const auto& member : members) names_in_archive.push_back(member.first);
    members.insert(members.begin(), {"meta.json", meta_json(package, file, rng, names_in_archive)});
    write_archive(platform::join(addon, file.relpath), members);
}

void write_small_tree(const std::string& folder, Rng& rng, int depth) {
    platform::create_directories(folder);
    const int files = 2 + static_cast<int>(rng.below(5));
    for (int i = 0; i < files; ++i) {
        platform::write_file(platform::join(folder, word(rng, 1, 3) + std::to_string(i) + ".dat"),
                             filler(rng, 500 + rng.below(4000)));
    }
    if (depth > 0) {
        const int folders = 1 + static_cast<int>(rng.below(3));
        for (int i = 0; i < folders; ++i)
            write_small_tree(platform::join(folder, word(rng, 1, 2) + std::to_string(i)), rng, depth - 1);
    }
}

// Twenty top-level files and ten top-level folders (AddonPackages,
// AddonPackagesFilePrefs and Saves among them), and a few items in Saves.
void write_installation_frame(const std::string& vam, Rng& rng) {
    const std::vector<std::string> files{"VaM.exe",
                                         "VaM (Desktop Mode).bat",
                                         "VaM (OpenVR).bat",
                                         "UnityPlayer.dll",
                                         "UnityCrashHandler64.exe",
                                         "WinPixEventRuntime.dll",
                                         "baselib.dll",
                                         "prefs.json",
                                         "whatsnew.txt",
                                         "migrate.log",
                                         "output_log.txt",
                                         "steam_appid.txt",
                                         "VaM_Updater.exe",
                                         "VaM_Updater.exe.config",
                                         "doorstop_config.ini",
                                         "winhttp.dll",
                                         "README.txt",
                                         "LICENSE.txt",
                                         "changelog.txt",
                                         "favorites.json"};
    for (const auto& name : files) {
        const std::size_t size =
            name.ends_with(".exe") || name.ends_with(".dll") ? 20000 + rng.below(40000) : 100 + rng.below(3000);
        platform::write_file(platform::join(vam, name), (name == "VaM.exe" ? "MZ" : "") + filler(rng, size));
    }
    for (const auto& name : {"Custom", "VaM_Data", "MonoBleedingEdge", "Cache", "Keys", "BepInEx", "Logs"}) {
        write_small_tree(platform::join(vam, name), rng, 2);
    }
    platform::create_directories(platform::join(vam, "AddonPackages"));
    platform::create_directories(platform::join(vam, "AddonPackagesFilePrefs"));
    const std::string saves = platform::join(vam, "Saves");
    write_small_tree(platform::join(saves, "scene"), rng, 1);
    write_small_tree(platform::join(saves, "Person"), rng, 1);
    write_small_tree(platform::join(saves, "screenshots"), rng, 0);
    write_small_tree(platform::join(saves, "PluginData"), rng, 1);
    platform::write_file(platform::join(saves, "test.json"), filler(rng, 800));
}

// Package names with 1 to 5 versions each until there are `count` files;
// about count/10 creators; a fifth of the package names in sub-folders.
std::vector<PackageName> plan_names(Rng& rng, int count) {
    // Fewer than 10 files would give 0 creators, and pick needs at least one.
    const int creator_count = std::max(1, count / 10);
    std::vector<std::string> creators;
    std::set<std::string> taken;
    while (static_cast<int>(creators.size()) < creator_count) {
        std::string creator = word(rng, 2, 3);
        if (rng.chance(0.2)) creator += std::to_string(rng.below(100));
        // The set only detects repeats; the vector keeps the order in which the names were drawn.
        if (taken.insert(creator).second) creators.push_back(creator);
    }
    std::vector<PackageName> names;
    std::set<std::string> package_keys;
    int files = 0;
    while (files < count) {
        PackageName package;
        package.creator = rng.pick(creators);
        package.name = rng.pick(kCategories) + "_" + word(rng, 1, 3);
        if (rng.chance(0.3)) package.name += std::to_string(rng.below(10));
        // A repeated creator and name is drawn again before anything is counted. Otherwise two
        // entries could produce the same file name.
        if (!package_keys.insert(package.creator + "." + package.name).second) continue;
        // Capped by what is left, so the total is exactly count: with 3 files to go, a draw of 5
        // versions becomes 3.
        const int versions = std::min(1 + static_cast<int>(rng.below(5)), count - files);
        // Starts at 1 or 2 and moves on by 1 to 3, which leaves gaps as in 2, 3, 6.
        int version = 1 + static_cast<int>(rng.below(2));
        for (int v = 0; v < versions; ++v) {
            package.versions.push_back(version);
            version += 1 + static_cast<int>(rng.below(3));
        }
        if (rng.chance(0.2)) {
            // Of the packages in sub-folders about half go under their creator, three tenths under
            // the category in the plural (Look_Ri goes into Looks), and the rest under Sorted and
            // then the creator.
            const double kind = rng.unit();
            if (kind < 0.5) {
                package.folder = package.creator;
            } else if (kind < 0.8) {
                package.folder = package.name.substr(0, package.name.find('_')) + "s";
            } else {
                package.folder = platform::join("Sorted", package.creator);
            }
        }
        files += versions;
        names.push_back(std::move(package));
    }
    return names;
}

// 0 to 20 dependencies, most on the newest version of a package name made
// earlier (earlier names are the more popular, as libraries are), some on a
// fixed version, a few on packages that are not there.
std::vector<std::string> plan_dependencies(Rng& rng, const std::vector<PackageName>& names, int package) {
    int count = 0;
    if (!rng.chance(0.25))
        count = rng.chance(0.1) ? 6 + static_cast<int>(rng.below(15)) : 1 + static_cast<int>(rng.below(5));
    std::vector<std::string> dependencies;
    for (int d = 0; d < count; ++d) {
        if (package == 0 || rng.chance(0.03)) {
            dependencies.push_back("Gone" + word(rng, 1, 2) + "." + word(rng, 2, 3) + ".latest");
            continue;
        }
        const int target = static_cast<int>(package * std::pow(rng.unit(), 2.5));
        const PackageName& name = names[target];
        const double kind = rng.unit();
        std::string version;
        if (kind < 0.75) {
            version = "latest";
        } else if (kind < 0.95) {
            version = std::to_string(rng.pick(name.versions));
        } else {
            version = std::to_string(name.versions.back() + 1 + static_cast<int>(rng.below(5)));
        }
        const std::string dependency = name.creator + "." + name.name + "." + version;
        if (std::find(dependencies.begin(), dependencies.end(), dependency) == dependencies.end()) {
            dependencies.push_back(dependency);
        }
    }
    return dependencies;
}

}  // namespace

std::string vam_folder(const std::string& dir) { return platform::join(dir, "VaM"); }
std::string requests_file(const std::string& dir) { return platform::join(dir, "requests.json"); }
std::string stamp_file(const std::string& dir) { return platform::join(dir, "stamp"); }

// palimor_generate compares this text as a whole with the stored stamp, so even a change of
// wording makes cached installations anew.
std::string stamp_text(const GeneratorParameters& p) {
    return "generator revision " + std::to_string(kGeneratorRevision) + ", packages " + std::to_string(p.packages) +
           ", seed " + std::to_string(p.seed) + ", requests " + std::to_string(p.requests) + "\n";
}

std::string generate_installation(const std::string& dir, const GeneratorParameters& parameters) {
    Rng rng(parameters.seed);
    const std::string vam = vam_folder(dir);
    const std::string addon = platform::join(vam, "AddonPackages");
    const std::string prefs = platform::join(vam, "AddonPackagesFilePrefs");
    platform::create_directories(vam);
    write_installation_frame(vam, rng);

    const std::vector<PackageName> names = plan_names(rng, parameters.packages);
    std::vector<VarFile> files;
    std::set<std::string> folders;
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        const PackageName& package = names[i];
        if (!package.folder.empty()) folders.insert(package.folder);
        for (const int version : package.versions) {
            VarFile file;
            file.package = i;
            file.version = version;
            file.relpath = platform::join(package.folder, name_and_version(package, version) + ".var");
            file.dependencies = plan_dependencies(rng, names, i);
            file.scene = rng.below(3) == 0;
            files.push_back(std::move(file));
        }
    }
    for (const auto& folder : folders) platform::create_directories(platform::join(addon, folder));

    // The archives are the bulk of the work: written by every core.
    const std::uint64_t archive_seed = rng.below(~0ULL);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    std::vector<std::string> errors(std::max(1u, std::thread::hardware_concurrency()));
    for (std::size_t w = 0; w < errors.size(); ++w) {
        workers.emplace_back([&, w] {
            try {
                for (std::size_t i = next++; i < files.size(); i = next++) {
                    write_var_file(addon, names, files[i], archive_seed ^ (i * 0x9E3779B97F4A7C15ULL));
                }
            } catch (const std::exception& e) {
                errors[w] = e.what();
                next = files.size();
            }
        });
    }
    for (auto& worker : workers) worker.join();
    for (const auto& error : errors) {
        if (!error.empty()) throw std::runtime_error(error);
    }

    // Favourite markers for about 2 % of the files, and hide markers (which
    // the favourites search must walk past) for about 3 %.
    int favourites = 0;
    for (const auto& file : files) {
        const double kind = rng.unit();
        if (kind >= 0.05) continue;
        const PackageName& package = names[file.package];
        const std::string member =
            file.scene ? "Saves/scene/" + package.name + ".json" : "Custom/Atom/Person/Look/" + package.name + ".vap";
        const std::string folder = platform::join(prefs, name_and_version(package, file.version));
        const auto slash = member.find_last_of('/');
        const std::string marker_folder = platform::join(folder, platform::normalise(member.substr(0, slash)));
        platform::create_directories(marker_folder);
        const bool favourite = kind < 0.02;
        platform::write_file(platform::join(marker_folder, member.substr(slash + 1) + (favourite ? ".fav" : ".hide")),
                             "");
        favourites += favourite ? 1 : 0;
    }

    // The create-thin payload: distinct file names picked at random.
    std::vector<std::size_t> order(files.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng.below(i)]);
    json requested = json::array();
    std::set<std::string> seen;
    for (std::size_t i = 0; i < order.size() && static_cast<int>(requested.size()) < parameters.requests; ++i) {
        const VarFile& file = files[order[i]];
        const std::string dotvar = name_and_version(names[file.package], file.version) + ".var";
        if (seen.insert(dotvar).second) requested.push_back(dotvar);
    }
    platform::write_file(requests_file(dir), json{{"selected_var_files_var", requested}}.dump());
    platform::write_file(stamp_file(dir), stamp_text(parameters));

    return std::to_string(files.size()) + " packages (" + std::to_string(names.size()) + " package names), " +
           std::to_string(folders.size()) + " sub-folders, " + std::to_string(favourites) + " favourites, " +
           std::to_string(requested.size()) + " requests, in " + vam;
}

}  // namespace bench
