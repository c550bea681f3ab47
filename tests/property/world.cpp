#include "property/world.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "fixtures/capabilities.hpp"
#include "fixtures/thin_tree.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"

namespace property {

using fixtures::json;
using platform::join;

// One SplitMix64 step. The increment is odd, so the state visits all 2^64 values before it
// repeats, and the shifts and multiplications work on a copy, never on the state itself.
std::uint64_t Rng::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The result lies in 0..n-1. n must not be zero, since the remainder would be undefined; a pick
// from an empty list therefore has to be ruled out by the caller.
std::size_t Rng::below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

int Rng::between(int low, int high) { return low + static_cast<int>(below(static_cast<std::size_t>(high - low) + 1)); }

// below(100) gives 0 to 99, so percent(35) holds for the 35 values 0 to 34, percent(0) never holds
// and percent(100) always does.
bool Rng::percent(int p) { return static_cast<int>(below(100)) < p; }

// Finds out by trying, not by asking for the platform's name: a file system is case-sensitive when
// "Case.txt" was written and "CASE.TXT" is still not there. Only the windows flag comes from the
// path separator.
Capabilities detect_capabilities() {
    Capabilities caps;
    caps.symlinks = fixtures::can_make_symlink();
    caps.junctions = fixtures::can_make_junction();
    caps.windows = platform::sep == '\\';
    fixtures::TempDir probe;
    fixtures::write_file(probe / "Case.txt", "x");
    caps.case_sensitive = !platform::exists(probe / "CASE.TXT");
    return caps;
}

// The records are keyed by link-free paths, so a package reached through a folder link such as
// "Sub alias" gives the same record as its real place. Gives nullptr for files that packages()
// never recorded, such as the decoys. The pointer leads into the map and lives no longer than its
// entry.
const WrittenPackage* World::package_at(const std::string& var_path) const {
    const auto it = packages.find(platform::resolve_links(var_path));
    return it == packages.end() ? nullptr : &it->second;
}

namespace {

// Works byte by byte. In the "C" locale only ASCII letters change and UTF-8 bytes stay as they
// are. The cast to unsigned char is needed because tolower is undefined for negative values, which
// those bytes have where char is signed.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Fixed-case pieces: blanks, dots and letters outside ASCII, none of which
// ends a name in a blank or a dot (Windows drops those).
// Adjacent literals end a hex escape before a letter that would continue it.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
const std::vector<std::string> kPieces = {"readme",
                                          "Zo\xc3\xab",
                                          "stra\xc3\x9f"
                                          "e",
                                          "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",
                                          "\xe6\x97\xa5\xe6\x9c\xac",
                                          "data",
                                          "my file",
                                          "v1.2",
                                          "notes",
                                          "\xc3\x9cn\xc3\xaf"
                                          "c\xc3\xb6"
                                          "d\xc3\xa9",
                                          "x",
                                          "config.old",
                                          "a b  c"};
// NOLINTEND(bugprone-suspicious-missing-comma)
const std::vector<std::string> kExtensions = {"", ".txt", ".json", ".cfg", ".tar.gz", ".dll", ".v2.bak", ".json"};

class Generator {
public:
    Generator(World& world, Rng& rng) : w_(world), rng_(rng) {}

    void run();

private:
    World& w_;
    Rng& rng_;
    // Lower-case on every platform, so "Data" and "data" count as one name. Only names that went
    // through take() are known here; several fixed names are written without it.
    std::map<std::string, std::set<std::string>> used_;  // folder -> lower-case names taken
    long long next_mtime_ = 1600000000000000000LL;
    bool folders_carried_ = true;  // top-level and Saves folders (need junctions)

    // A package decided on but not yet on disk. Splitting the plan from the writing lets a package
    // depend on one that is written after it.
    struct Planned {
        std::string path;  // where the file is written
        WrittenPackage written;
    };
    std::vector<Planned> planned_;
    std::vector<std::string> package_names_;
    // Filled while planning. Files without a version, such as "A.B.var", are not entered, so a
    // dependency picked from here carries a version text that was really planned.
    std::map<std::string, std::vector<std::string>> versions_;  // package name -> versions written
    std::vector<std::string> hidden_names_;

    void note(const std::string& text) { w_.summary.push_back(text); }

    bool take(const std::string& folder, const std::string& name) { return used_[folder].insert(lower(name)).second; }

    // Draws until a name is free in the folder, and reserves it. There is no limit on the tries;
    // it ends because the supply is large against the few entries of a folder: 13 single pieces
    // and 13 * 4 * 13 = 676 pairs, such as "notes-data", before dots and extensions.
    std::string fresh_name(const std::string& folder, bool with_extension) {
        for (;;) {
            std::string name = rng_.pick(kPieces);
            if (rng_.percent(40)) name += rng_.pick(std::vector<std::string>{" ", ".", "_", "-"}) + rng_.pick(kPieces);
            if (rng_.percent(8)) name = "." + name;
            if (with_extension) name += rng_.pick(kExtensions);
            if (take(folder, name)) return name;
        }
    }

    // Times in steps of 100 ns, what every platform keeps.
    void stamp(const std::string& path) {
        // The time rises by 100 ns to 100 s per call, so no two calls set the same time and a
        // mixed-up or lost file time can be told apart.
        next_mtime_ += static_cast<long long>(rng_.below(1000000000)) * 100 + 100;
        fixtures::set_mtime_ns(path, next_mtime_);
    }

    std::string content() {
        switch (rng_.below(5)) {
            case 0:
                return "";
            case 1:
                return std::string("\0\x01\xff binary\r\n\0", 13);
            default: {
                std::string text = "content " + std::to_string(rng_.next() % 100000);
                text.append(rng_.below(300), 'z');
                return text;
            }
        }
    }

    // Read-only files only where no Thin VaM carries them on Windows, whose
    // removal refuses read-only names (a hard link shares the attribute).
    void file(const std::string& folder, const std::string& name, bool read_only_allowed) {
        // The order matters: content and time are set first and the read-only mark comes last, as
        // it would stand in the way of later changes.
        const std::string path = join(folder, name);
        fixtures::write_file(path, content());
        stamp(path);
        if (read_only_allowed && rng_.percent(15)) fixtures::set_read_only(path, true);
    }

    // Fills a folder with random files and subfolders, possibly with none at all. The callers
    // start at depth 1 and folders are made only below depth 3, so at most two levels of folders
    // lie under the one given, and the deepest holds files only.
    void tree(const std::string& folder, int depth, bool read_only_allowed) {
        fixtures::make_dirs(folder);
        const int entries = rng_.between(0, depth == 0 ? 4 : 3);
        for (int i = 0; i < entries; ++i) {
            if (depth < 3 && rng_.percent(30)) {
                tree(join(folder, fresh_name(folder, false)), depth + 1, read_only_allowed);
            } else {
                file(folder, fresh_name(folder, true), read_only_allowed);
            }
        }
    }

    // Whether files that a Thin VaM carries may be read-only on this platform.
    bool ro_carried() const { return !w_.caps.windows; }

    void surroundings();
    void top_level();
    void saves();
    void packages();
    void favourites();
    void links();
    void thin_paths();

    void plan_package_files();
    void assign_meta(WrittenPackage& written);
    std::string dependency_name(const std::string& self);
    void write_package(const Planned& planned);
};

// The order is needed: surroundings() makes the link targets, top_level() sets w_.vam, packages()
// makes the plan that favourites() reads, and links() looks at the folders that exist by then.
// thin_paths() comes last because it builds on w_.vam and w_.foreign.
void Generator::run() {
    surroundings();
    // With junctions this is true without a draw. Without them about a third of the worlds still
    // get folders to carry over, so that case is tried as well; the others use plain files where a
    // carried folder could have been.
    folders_carried_ = w_.caps.junctions || rng_.percent(35);
    if (!folders_carried_) note("no folders carried over (no junctions here)");
    top_level();
    saves();
    packages();
    if (folders_carried_) favourites();
    if (w_.caps.symlinks) links();
    thin_paths();
}

void Generator::surroundings() {
    w_.outside = w_.tmp / "outside";
    tree(join(w_.outside, "shared assets"), 1, true);
    fixtures::write_file(join(w_.outside, "shared assets", "asset.txt"), "shared asset");
    fixtures::write_file(join(w_.outside, "single \xc3\xbc.txt"), "single");
    if (rng_.percent(30)) fixtures::set_read_only(join(w_.outside, "single \xc3\xbc.txt"), true);
    w_.shortcuts = w_.tmp / "short cuts \xc3\xa9";
    fixtures::make_dirs(w_.shortcuts);
    w_.home = w_.tmp / "home";
    fixtures::make_dirs(join(w_.home, "Desktop"));
    w_.sysroot = w_.tmp / "sysroot";
    fixtures::make_dirs(join(w_.sysroot, "VaM_Palimor_logs"));
    w_.foreign = w_.tmp / "Not a thin \xc3\x9f";
    if (rng_.percent(50)) {
        // A user's folder at a path the Thin VaM may be given: never removed.
        // Its VaM.exe has one name, or is a folder (whose link count says
        // nothing), or it is another installation once link-built, whose
        // VaM.exe has a second name that is not this installation's.
        const int kind = rng_.between(0, 2);
        if (kind == 0) {
            fixtures::write_file(join(w_.foreign, "VaM.exe"), "MZ a single name");
        } else if (kind == 1) {
            fixtures::make_dirs(join(w_.foreign, "VaM.exe", "a folder"));
        } else {
            fixtures::write_file(join(w_.foreign, "VaM.exe"), "MZ another installation");
            fixtures::make_dirs(w_.tmp / "other thin");
            platform::hard_link(join(w_.foreign, "VaM.exe"), w_.tmp / "other thin\\VaM.exe");
        }
        fixtures::write_file(join(w_.foreign, "notes", "keep me.txt"), "precious");
        note("foreign folder at " + w_.foreign +
             (kind == 0   ? ""
              : kind == 1 ? " (VaM.exe a folder)"
                          : " (VaM.exe with a second name)"));
    }
}

void Generator::top_level() {
    const std::vector<std::string> main_names = {"VaM", "VaM \xc3\xa9 main", "Games.VaM 1.22"};
    w_.vam = w_.tmp / rng_.pick(main_names);
    fixtures::make_dirs(w_.vam);
    for (const char* name :
         {"VaM.exe", "AddonPackages", "Saves", "AddonPackagesFilePrefs", "__DO_NOT_DELETE_FILES_HERE__"}) {
        take(w_.vam, name);
    }
    fixtures::write_file(join(w_.vam, "VaM.exe"), "MZ fake VaM executable");
    stamp(join(w_.vam, "VaM.exe"));
    for (const char* bat : {"VaM (Desktop Mode).bat", "VaM (OpenVR).bat"}) {
        if (rng_.percent(50) && take(w_.vam, bat)) file(w_.vam, bat, false);
    }
    const int items = rng_.between(1, 6);
    for (int i = 0; i < items; ++i) {
        if (folders_carried_ && rng_.percent(45)) {
            tree(join(w_.vam, fresh_name(w_.vam, false)), 1, ro_carried());
        } else {
            file(w_.vam, fresh_name(w_.vam, true), ro_carried());
        }
    }
    // Names next to the ones left out: carried over unless the rule says so.
    struct Special {
        const char* name;
        bool left_out;
        bool case_variant;  // only where letter case makes another entry
    };
    const std::vector<Special> specials = {{"SavesOld", false, false},
                                           {"Saves backup.txt", false, false},
                                           {"AddonPackagesBackup", false, false},
                                           {"scene", false, false},
                                           {"vam-palimor.txt", false, false},
                                           {"VaM_Palimo.cfg", false, false},
                                           {"my vam_palimor.txt", false, false},
                                           {"VAM_PALIMOR_notes.txt", true, false},
                                           {"vam_palimor", true, false},
                                           {"Vam_Palimor x.v2", true, false},
                                           {"VaM_Palimor_RESTORE_HIDDEN_FILES.bat", true, false},
                                           {"saves", true, true},
                                           {"SAVES", true, true},
                                           {"addonpackages", true, true},
                                           {"ADDONPACKAGES", true, true}};
    for (const Special& special : specials) {
        if (!rng_.percent(30)) continue;
        if (special.case_variant && !w_.caps.case_sensitive) continue;
        if (!special.case_variant && !take(w_.vam, special.name)) continue;
        const bool folder = rng_.percent(50) && (special.left_out || folders_carried_);
        const bool ro = special.left_out || ro_carried();
        if (folder) {
            tree(join(w_.vam, special.name), 1, ro);
            // A package in a folder that only looks like AddonPackages is no package.
            if (lower(special.name) == "addonpackages") {
                fixtures::write_package(join(w_.vam, special.name, "Decoy.Pkg.1.var"));
            }
        } else {
            file(w_.vam, special.name, ro);
        }
    }
    // VaM.exe with a second name: the removal guard alone would take the main
    // installation for a Thin VaM.
    if (rng_.percent(20) && take(w_.vam, "VaM backup.exe")) {
        platform::hard_link(join(w_.vam, "VaM.exe"), join(w_.vam, "VaM backup.exe"));
        note("VaM.exe hard-linked as VaM backup.exe");
    }
    // A second name of a file inside the installation.
    if (rng_.percent(25)) {
        const std::string name = fresh_name(w_.vam, true);
        file(w_.vam, name, false);
        const std::string other = fresh_name(w_.vam, true);
        platform::hard_link(join(w_.vam, name), join(w_.vam, other));
        note("hard link " + other + " = " + name);
    }
}

// Makes the Saves folder with its scene folder, random entries, and names that merely resemble
// "scene". The scene folder is not carried over, so it may hold read-only files on every platform
// and needs no junctions.
void Generator::saves() {
    const std::string saves = join(w_.vam, "Saves");
    fixtures::make_dirs(saves);
    // Reserves all spellings at once, whichever of the three the folder gets.
    take(saves, "scene");
    const std::vector<std::string> scene_names = {"scene", "Scene", "SCENE"};
    tree(join(saves, rng_.pick(scene_names)), 1, true);
    // A spelling that none of the three picks has, so on a case-sensitive system this is a second
    // scene folder beside the first.
    if (w_.caps.case_sensitive && rng_.percent(30)) tree(join(saves, "sCeNe"), 1, true);
    const int items = rng_.between(0, 4);
    for (int i = 0; i < items; ++i) {
        if (folders_carried_ && rng_.percent(40)) {
            tree(join(saves, fresh_name(saves, false)), 1, ro_carried());
        } else {
            file(saves, fresh_name(saves, true), ro_carried());
        }
    }
    // These begin like the scene folder but are other names, so a prefix test would wrongly leave
    // them out.
    for (const char* near : {"scenes", "Scene backup.json", "sceneX"}) {
        if (!rng_.percent(30) || !take(saves, near)) continue;
        if (folders_carried_ && rng_.percent(50)) {
            tree(join(saves, near), 1, ro_carried());
        } else {
            file(saves, near, ro_carried());
        }
    }
}

// Package names that are substrings and prefixes of one another, so that
// the availability test's plain substring search has something to find.
void Generator::plan_package_files() {
    const std::vector<std::string> creators = {"A", "XA", "Zo\xc3\xab", "Big Crea tor", "Ha#sh"};
    const std::vector<std::string> items = {"B", "B.C", "Pkg", "Looks \xc3\xbc"};
    std::vector<std::string> all;
    for (const auto& c : creators) {
        for (const auto& i : items) all.push_back(c + "." + i);
    }
    const int count = rng_.between(2, 7);
    while (static_cast<int>(package_names_.size()) < count) {
        const std::string name = rng_.pick(all);
        if (std::find(package_names_.begin(), package_names_.end(), name) == package_names_.end()) {
            package_names_.push_back(name);
        }
    }
    std::vector<std::string> version_pool = {"1", "2", "3", "12", "15", "007", "latest", "1"};
    if (rng_.percent(30)) {
        // The number rule's rarer forms: underscores, signs, blanks, digits of
        // other scripts, more digits than 64 bits hold.
        for (const char* odd :
             {"1_0", "+5", "-2", " 4", "\xef\xbc\x91\xef\xbc\x92", "\xd9\xa3", "123456789012345678901234567890", "7"}) {
            version_pool.push_back(odd);
        }
    }
    std::vector<std::string> folders = {
        "", "", "", "Sub", "Creator stuff \xc3\xa9", "Q.R.7 stuff", "deep", "A.B.latest things", "Folder.var"};
    const std::string addon = join(w_.vam, "AddonPackages");
    auto place = [&](const std::string& dotvar, std::string folder) {
        Planned planned;
        planned.written.dotvar = dotvar;
        if (folder == "deep") folder = join(join("deep", "er"), "st");
        if (folder == "outside") {
            planned.path = join(join(w_.outside, "pkgs outside"), dotvar);
        } else {
            planned.path = join(folder.empty() ? addon : join(addon, folder), dotvar);
        }
        planned_.push_back(planned);
    };
    if (w_.caps.symlinks && rng_.percent(30)) folders.push_back("outside");
    for (const auto& name : package_names_) {
        const int n = rng_.between(1, 3);
        std::set<std::string> versions;
        for (int i = 0; i < n; ++i) versions.insert(rng_.pick(version_pool));
        for (const auto& version : versions) {
            versions_[name].push_back(version);
            const std::string dotvar = name + "." + version + ".var";
            place(dotvar, rng_.pick(folders));
            // One file name in two folders: the catalogue's map keeps the last.
            if (rng_.percent(12)) place(dotvar, rng_.pick(folders));
        }
        if (rng_.percent(8)) place(name + ".var", rng_.pick(folders));  // version 0
    }
    // Packages that the search must not see.
    if (rng_.percent(30)) {
        hidden_names_.push_back("Hid.Den");
        place("Hid.Den.1.var", ".old");
    }
    // Duplicate places in one folder are one file: keep the first plan.
    std::set<std::string> seen;
    std::vector<Planned> unique;
    for (auto& planned : planned_) {
        if (seen.insert(lower(planned.path)).second) unique.push_back(std::move(planned));
    }
    planned_ = std::move(unique);
}

std::string Generator::dependency_name(const std::string& self) {
    const std::string& name = rng_.pick(package_names_);
    const auto& versions = versions_[name];
    switch (rng_.below(10)) {
        case 0:
        case 1:
        case 2:
            return name + ".latest";
        case 3:
        case 4:
            return name + "." + rng_.pick(versions);
        case 5:
            return name + "." + rng_.pick(std::vector<std::string>{"1", "9", "0", "01"});
        case 6:
            return "Gone.Missing." + std::to_string(rng_.between(1, 3));
        case 7:
            return rng_.pick(std::vector<std::string>{"Q.R.7", "Q.R.latest", "Hid.Den.1", "Hid.Den.latest"});
        case 8:
            return rng_.percent(70) ? self
                                    : rng_.pick(std::vector<std::string>{
                                          ".var#", "var#A.B", "#A.B.latest", "1.var#", "", ".latest", "stuff \xc3\xa9",
                                          "\xc3\xab.Looks \xc3\xbc.latest", std::string(300, 'A')});
        default:
            return name + ".latest";
    }
}

void Generator::assign_meta(WrittenPackage& written) {
    const std::size_t roll = rng_.below(100);
    written.meta = roll < 44   ? MetaKind::Object
                   : roll < 56 ? MetaKind::Array
                   : roll < 64 ? MetaKind::Bom
                   : roll < 67 ? MetaKind::Text
                   : roll < 76 ? MetaKind::NoDeps
                   : roll < 83 ? MetaKind::Missing
                   : roll < 90 ? MetaKind::Invalid
                   : roll < 98 ? MetaKind::NotZip
                               : MetaKind::TopArray;
    const std::string self = written.dotvar.substr(0, written.dotvar.size() - 4);
    if (written.meta == MetaKind::Object || written.meta == MetaKind::Array || written.meta == MetaKind::Bom) {
        const int n = rng_.between(0, 4);
        for (int i = 0; i < n; ++i) {
            std::string dep = dependency_name(self);
            if (std::find(written.dependencies.begin(), written.dependencies.end(), dep) ==
                written.dependencies.end()) {
                written.dependencies.push_back(dep);
            }
        }
    } else if (written.meta == MetaKind::Text) {
        written.dependencies = {"A", "Q"};  // the string "AQ": one name per character
    }
    written.has_scene = written.meta != MetaKind::NotZip && rng_.percent(40);
}

void Generator::write_package(const Planned& planned) {
    const WrittenPackage& written = planned.written;
    if (written.meta == MetaKind::NotZip) {
        fixtures::write_file(planned.path, "PK but not really an archive");
        return;
    }
    json meta = json::object();
    meta["licenseType"] = "CC BY";
    switch (written.meta) {
        case MetaKind::Object:
        case MetaKind::Bom: {
            json deps = json::object();
            for (const auto& dep : written.dependencies) {
                // Nested trees name further packages: only the top-level keys count.
                deps[dep] = json{{"licenseType", "FC"},
                                 {"dependencies", json{{rng_.pick(package_names_) + ".latest", json::object()}}}};
            }
            meta["dependencies"] = deps;
            break;
        }
        case MetaKind::Array:
            meta["dependencies"] = written.dependencies;
            break;
        case MetaKind::Text:
            meta["dependencies"] = "AQ";
            break;
        case MetaKind::NoDeps:
            if (rng_.percent(50)) meta["dependencies"] = rng_.percent(50) ? json() : json::object();
            break;
        default:
            break;
    }
    std::string meta_text = meta.dump(3);
    if (written.meta == MetaKind::Bom) meta_text = "\xEF\xBB\xBF" + meta_text;
    if (written.meta == MetaKind::Invalid) meta_text = "{\"dependencies\": {\"A.B.latest\": ";
    if (written.meta == MetaKind::TopArray) meta_text = "[\"A.B.latest\", 2]";

    std::vector<std::pair<std::string, std::string>> members;
    if (written.meta == MetaKind::Missing) {
        members.push_back({rng_.percent(50) ? "META.JSON" : "Custom/meta.json", meta_text});
    } else {
        members.push_back({"meta.json", meta_text});
    }
    if (written.has_scene) {
        members.push_back(rng_.pick(std::vector<std::pair<std::string, std::string>>{{"Saves/scene/a scene.json", "{}"},
                                                                                     {"Saves\\scene\\b.json", "{}"},
                                                                                     {"Saves/scene/", ""},
                                                                                     {"SAVES/Scene/c.json", "{}"}}));
    } else if (rng_.percent(50)) {
        members.push_back(rng_.pick(std::vector<std::pair<std::string, std::string>>{
            {"Saves/scenes/a.json", "{}"}, {"Custom/Saves/scene/a.json", "{}"}, {"Saves/sceneX.json", "{}"}}));
    }
    fixtures::write_var(planned.path, members);
}

void Generator::packages() {
    const std::string addon = join(w_.vam, "AddonPackages");
    fixtures::make_dirs(addon);
    plan_package_files();
    for (auto& planned : planned_) {
        assign_meta(planned.written);
        write_package(planned);
        stamp(planned.path);
        if (ro_carried() && rng_.percent(10)) fixtures::set_read_only(planned.path, true);
        // Keyed by the resolved path, the same way package_at() looks it up. Two files of one name
        // in different folders keep separate records, each with its own kind of meta.json.
        w_.packages[platform::resolve_links(planned.path)] = planned.written;
    }
    // Things in AddonPackages that are no packages.
    if (rng_.percent(40)) file(addon, "readme.txt", true);
    // The wrong letter case in the ending, a leading dot, and a folder named like a package: three
    // things the search must pass over. None of them gets a record.
    if (rng_.percent(25)) fixtures::write_package(join(addon, "Upper.Case.1.VAR"));
    if (rng_.percent(25)) fixtures::write_package(join(join(addon, "Sub"), ".hidden.Pkg.1.var"));
    if (rng_.percent(20)) fixtures::make_dirs(join(addon, "Empty.Folder.1.var"));
    note(std::to_string(planned_.size()) + " package files");
}

void Generator::favourites() {
    const std::string prefs = join(w_.vam, "AddonPackagesFilePrefs");
    fixtures::make_dirs(prefs);
    std::set<std::string> written;
    for (const auto& planned : planned_) {
        if (!rng_.percent(45)) continue;
        const std::string name_and_version = planned.written.dotvar.substr(0, planned.written.dotvar.size() - 4);
        if (!take(prefs, name_and_version)) continue;
        const std::string folder = join(prefs, name_and_version);
        switch (rng_.below(4)) {
            case 0:
                fixtures::write_file(join(folder, "x.fav"));
                break;
            case 1:
                fixtures::write_file(join(join(join(folder, "Saves"), "scene"), "s.fav"));
                break;
            case 2:
                fixtures::write_file(join(folder, ".fav"));
                break;
            default:  // no marker: an upper-case ending and a folder named like one
                fixtures::write_file(join(folder, "x.FAV"));
                fixtures::make_dirs(join(folder, "y.fav"));
                break;
        }
        written.insert(name_and_version);
    }
    if (rng_.percent(30)) fixtures::write_file(join(prefs, "loose.fav"));
    if (rng_.percent(30)) fixtures::write_file(join(join(prefs, "Gone.Missing.3"), "x.fav"));
    // A folder named in another letter case than its package: no favourite.
    for (const auto& planned : planned_) {
        const std::string nv = lower(planned.written.dotvar.substr(0, planned.written.dotvar.size() - 4));
        if (nv != planned.written.dotvar.substr(0, planned.written.dotvar.size() - 4) && rng_.percent(20) &&
            take(prefs, nv)) {
            fixtures::write_file(join(join(prefs, nv), "x.fav"));
            break;
        }
    }
}

// Adds the symlinks once the real files and folders stand. Needs symlinks, which run() checks.
void Generator::links() {
    using fixtures::make_symlink;
    // Returns false if the name is taken or the link cannot be made; in the second case the name
    // stays reserved. Only links that were made reach the summary.
    auto link = [&](const std::string& folder, const std::string& name, const std::string& target, bool dir) {
        if (!take(folder, name)) return false;
        if (!make_symlink(target, join(folder, name), dir)) return false;
        note("link " + join(folder, name) + " -> " + target);
        return true;
    };
    const std::string shared = join(w_.outside, "shared assets");
    const std::string single = join(w_.outside, "single \xc3\xbc.txt");
    const std::string saves = join(w_.vam, "Saves");
    const std::string addon = join(w_.vam, "AddonPackages");
    // Top-level folders of the main installation that are carried over.
    std::vector<std::string> carried_folders;
    for (const auto& name : platform::list_dir(w_.vam)) {
        const std::string l = lower(name);
        if (l == "addonpackages" || l == "saves" || l.rfind("vam_palimor", 0) == 0) continue;
        if (platform::is_directory(join(w_.vam, name)) && !platform::is_link(join(w_.vam, name))) {
            carried_folders.push_back(name);
        }
    }
    std::sort(carried_folders.begin(), carried_folders.end());  // the same picks whatever the listing order
    if (rng_.percent(35)) link(w_.vam, "Linked Folder", shared, true);
    if (rng_.percent(35)) link(w_.vam, "linked file.txt", single, false);
    // A symlink and not a hard link, so it does not raise the link count of VaM.exe.
    if (rng_.percent(20)) link(w_.vam, "VaM.exe alias.exe", join(w_.vam, "VaM.exe"), false);
    if (!carried_folders.empty()) {
        const std::string inner = join(w_.vam, rng_.pick(carried_folders));
        if (rng_.percent(25)) link(w_.vam, "Folder alias", inner, true);
        if (rng_.percent(30)) link(inner, "inner link", shared, true);
        if (rng_.percent(20)) link(inner, "inner file link", join(w_.vam, "VaM.exe"), false);
    }
    if (rng_.percent(35)) link(saves, "linked saves", shared, true);
    const std::string outside_packages = join(w_.outside, "pkgs outside");
    // Made whenever packages were planned outside, with no draw, as the search could not reach
    // them otherwise.
    if (platform::is_directory(outside_packages)) link(addon, "Linked pkgs", outside_packages, true);
    if (rng_.percent(15) && platform::is_directory(join(addon, "Sub"))) {
        // The packages in "Sub" now appear under two relative paths that resolve to one record.
        link(addon, "Sub alias", join(addon, "Sub"), true);
    }
    const std::string prefs = join(w_.vam, "AddonPackagesFilePrefs");
    if (platform::is_directory(prefs) && rng_.percent(20) && !planned_.empty()) {
        // Markers behind a folder link are not walked.
        const std::string& dotvar = planned_.front().written.dotvar;
        const std::string nv = dotvar.substr(0, dotvar.size() - 4);
        const std::string target = join(join(w_.outside, "prefs"), nv);
        fixtures::write_file(join(target, "x.fav"));
        if (take(prefs, nv)) link(prefs, nv, target, true);
    }
    // A link back to a folder above it: the walk that follows links must stop.
    if (rng_.percent(60)) {
        // Mostly where no copy build walks: a copy of a cycle cannot finish.
        std::vector<std::string> places = {saves, saves, addon, addon};
        if (rng_.percent(25)) {
            places = {join(w_.vam, "AddonPackagesFilePrefs")};
            if (!carried_folders.empty()) places.push_back(join(w_.vam, rng_.pick(carried_folders)));
        }
        const std::string parent = rng_.pick(places);
        // The preferences folder is missing when favourites() did not run, so the pick is checked
        // before use.
        if (platform::is_directory(parent)) {
            const std::string sub = join(parent, fresh_name(parent, false));
            fixtures::make_dirs(sub);
            fixtures::write_file(join(sub, "in the loop.txt"), "loop");
            // The link leads to its own folder or to the one above, which gives loops of one and
            // of two steps.
            link(sub, "loop", rng_.percent(50) ? sub : parent, true);
        }
    }
}

// Lists where a Thin VaM may go and where it would collide with the main installation: the
// installation itself, a folder inside it, and a link to it.
void Generator::thin_paths() {
    w_.thin_paths = {w_.tmp / "VaM_thin", w_.tmp / "Thin \xc3\xbc parent\\deeper\\VaM thin.v2", w_.foreign};
    w_.overlapping_thin_paths = {w_.vam, join(w_.vam, "Thin inside")};
    if (w_.caps.symlinks) {
        const std::string alias = w_.tmp / "VaM alias";
        // Lies beside the installation under another name, so comparing path texts does not show
        // the overlap; only following the link does.
        if (fixtures::make_symlink(w_.vam, alias, true)) w_.overlapping_thin_paths.push_back(alias);
    }
}

}  // namespace

// caps is set before the body runs because the Generator reads it from the start. All picks come
// from this one Rng, so an added, dropped or moved draw changes the picks after it for the same
// seed.
World::World(std::uint64_t seed, const Capabilities& capabilities) : caps(capabilities) {
    Rng rng(seed);
    Generator(*this, rng).run();
}

}  // namespace property
