#include "property/oracle.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <stdexcept>

#include "fixtures/thin_tree.hpp"
#include "platform/paths.hpp"

namespace property {

using platform::join;

namespace {

using Identity = std::pair<std::uint64_t, std::uint64_t>;

Identity identity_of(const std::string& path) {
    const platform::FileIdentity id = platform::file_identity(path);
    return {id.volume, id.index};
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Puts "#" on both sides of each entry, so a search for "#name#" matches a whole entry and not
// part of one. Two entries a and b give "#a#b#", and an empty list gives "##".
std::string joined(const std::vector<std::string>& entries) {
    std::string text = "#";
    for (const auto& entry : entries) text += entry + "#";
    if (entries.empty()) text += "#";
    return text;
}

std::string file_name_of(const std::string& reference) {
    const std::size_t slash = reference.find_last_of("/\\");
    return slash == std::string::npos ? reference : reference.substr(slash + 1);
}

// Appends the .var files of a folder first and then those of its subfolders, in listing order. The
// walk holds the identities of the folders between the root and this one, and must be empty on the
// first call.
void search(const std::string& folder, const std::string& prefix, std::vector<Identity>& walk,
            std::vector<std::string>& found) {
    Identity id;
    std::vector<std::string> names;
    // A folder that cannot be identified or listed counts as empty, so one bad folder does not end
    // the whole scan.
    try {
        id = identity_of(folder);
        names = platform::list_dir(folder);
    } catch (const platform::FsError&) {
        return;
    }
    // A folder that is its own ancestor, as a link can make it, would recurse without end.
    if (std::find(walk.begin(), walk.end(), id) != walk.end()) return;
    std::vector<std::string> folders;
    for (const auto& name : names) {
        if (name.empty() || name[0] == '.') continue;
        const std::string path = join(folder, name);
        // A folder whose name ends in .var fails the regular file test and is searched like other
        // folders.
        if (ends_with(name, ".var") && platform::is_regular_file(path)) {
            found.push_back(prefix + name);
        } else if (platform::is_directory(path)) {
            folders.push_back(name);
        }
    }
    walk.push_back(id);
    for (const auto& name : folders) search(join(folder, name), prefix + name + platform::sep, walk, found);
    // With the identity removed again, the walk holds ancestors only. A folder reached by two
    // separate routes is therefore listed under both, and only a real loop is cut.
    walk.pop_back();
}

std::string replace_all(std::string text, const std::string& what, const std::string& with) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text cannot loop forever.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// Looks at any depth for an entry ending in .fav that is not a folder. Linked folders are not
// entered, which also keeps the recursion finite, and an unreadable folder counts as holding none.
bool holds_marker(const std::string& folder) {
    std::vector<std::string> names;
    try {
        names = platform::list_dir(folder);
    } catch (const platform::FsError&) {
        return false;
    }
    for (const auto& name : names) {
        const std::string path = join(folder, name);
        if (platform::is_directory(path)) {
            if (!platform::is_link(path) && holds_marker(path)) return true;
        } else if (ends_with(name, ".fav")) {
            return true;
        }
    }
    return false;
}

// Folder trees by relative path: "D" for a folder, "F", the mtime and the
// bytes for a file, "L" for a link where none may be.
void describe_tree(const std::string& folder, const std::string& prefix, bool follow,
                   std::map<std::string, std::string>& out) {
    for (const auto& name : platform::list_dir(folder)) {
        const std::string path = join(folder, name);
        const std::string rel = prefix + name;
        // Without follow, the link test has to come before the folder test, or a link to a folder
        // would be described as the folder it leads to. With follow there is no guard against
        // loops, so the caller must know the tree has none.
        if (!follow && platform::is_link(path)) {
            out[rel] = "L";
        } else if (platform::is_directory(path)) {
            out[rel] = "D";
            describe_tree(path, rel + platform::sep, follow, out);
        } else {
            out[rel] = "F" + std::to_string(fixtures::mtime_ns(path)) + ":" + platform::read_file(path);
        }
    }
}

// Tells whether following folders and links down from here leads back into a folder still being
// walked. On true the walk is left unwound, so it cannot be used again; on false it is as it was
// before the call.
bool walk_meets_cycle(const std::string& folder, std::vector<Identity>& walk) {
    const Identity id = identity_of(folder);
    if (std::find(walk.begin(), walk.end(), id) != walk.end()) return true;
    walk.push_back(id);
    for (const auto& name : platform::list_dir(folder)) {
        const std::string path = join(folder, name);
        if (platform::is_directory(path) && walk_meets_cycle(path, walk)) return true;
    }
    walk.pop_back();
    return false;
}

// Counts names per file, not files: two hard links to one file below the folder give a single
// identity with the count 2. Links are skipped because they are not names of the file itself.
void count_names(const std::string& folder, IdentityCounts& counts) {
    for (const auto& name : platform::list_dir(folder)) {
        const std::string path = join(folder, name);
        if (platform::is_link(path)) continue;
        if (platform::is_directory(path)) {
            count_names(path, counts);
        } else if (platform::is_regular_file(path)) {
            ++counts[identity_of(path)];
        }
    }
}

std::set<std::string> listing(const std::string& folder) {
    const auto names = platform::list_dir(folder);
    return {names.begin(), names.end()};
}

std::string show(const std::set<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return "{" + text + "}";
}

// One code point of UTF-8 text at `at`, which moves past it.
char32_t next_code_point(const std::string& text, std::size_t& at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    // The lead byte gives the length, and the mask below keeps its payload bits. For the bytes D9
    // A1 the length is 2 and the mask 0x1F, so 0x19 shifted by 6 and joined with 0x21 gives
    // U+0661, which digit_value reads as 1.
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t value = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int i = 1; i < length && at + i < text.size(); ++i) value = (value << 6) | (text[at + i] & 0x3F);
    // Text cut off inside a sequence moves the position beyond the end, so callers must loop on
    // "less than size" and not on "not equal".
    at += static_cast<std::size_t>(length);
    return value;
}

// Knows the ASCII, fullwidth and Arabic-Indic digits. Each set is ten consecutive code points, so
// the distance from its zero is the value; -1 means no digit.
int digit_value(char32_t c) {
    for (const char32_t zero : {U'0', U'\uFF10', U'\u0660'}) {
        if (c >= zero && c <= zero + 9) return static_cast<int>(c - zero);
    }
    return -1;
}

bool is_space(char32_t c) { return c == U' ' || (c >= U'\t' && c <= U'\r') || c == U'\u00A0' || c == U'\u3000'; }

// Reads a whole number with optional surrounding space, one sign and single underscores between
// digits; anything else in the text gives nullopt. The digits stay text, so no length overflows. "
// -0_07 " collects "007", loses two zeros and becomes minus 7.
std::optional<Version> read_number(const std::string& text) {
    std::vector<char32_t> points;
    for (std::size_t at = 0; at < text.size();) points.push_back(next_code_point(text, at));
    std::size_t i = 0;
    while (i < points.size() && is_space(points[i])) ++i;
    bool negative = false;
    if (i < points.size() && (points[i] == U'+' || points[i] == U'-')) negative = points[i++] == U'-';
    std::string digits;
    while (i < points.size()) {
        if (digit_value(points[i]) >= 0) {
            digits += static_cast<char>('0' + digit_value(points[i++]));
        } else if (points[i] == U'_' && !digits.empty() && i + 1 < points.size() && digit_value(points[i + 1]) >= 0) {
            ++i;
        } else {
            break;
        }
    }
    if (digits.empty()) return std::nullopt;
    while (i < points.size() && is_space(points[i])) ++i;
    if (i != points.size()) return std::nullopt;
    // Stops one short of the end so that "000" keeps a single "0". The comparison of versions
    // relies on there being no leading zeros.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    // Minus zero loses its sign, or it would sort below zero.
    return Version{negative && digits != "0", digits};
}

}  // namespace

// Without leading zeros the longer digit text is the larger number, and equal lengths compare as
// text. For two negatives the result turns round: -12 is less than -3 because its digits are not
// the shorter. The equality test is needed there, as equal negatives would otherwise each be less
// than the other.
bool operator<(const Version& a, const Version& b) {
    if (a.negative != b.negative) return a.negative;
    const bool shorter = a.digits.size() != b.digits.size() ? a.digits.size() < b.digits.size() : a.digits < b.digits;
    const bool equal = a.digits == b.digits;
    return equal ? false : (a.negative ? !shorter : shorter);
}

Catalogue scan_catalogue(const std::string& addon_packages) {
    Catalogue catalogue;
    std::vector<Identity> walk;
    search(addon_packages, "", walk, catalogue.relpaths);
    catalogue.joined_relpaths = joined(catalogue.relpaths);
    std::vector<std::string> file_names;
    for (const auto& relpath : catalogue.relpaths) {
        catalogue.path_of[relpath] = join(addon_packages, relpath);
        const std::string name = file_name_of(relpath);
        // The same file name in several folders enters the list once, while relpath_of keeps the
        // last path found for it.
        if (!catalogue.relpath_of.count(name)) file_names.push_back(name);
        catalogue.relpath_of[name] = relpath;
    }
    catalogue.joined_file_names = joined(file_names);
    for (const auto& name : file_names) {
        const NameAndVersion parts = split_file_name(name);
        const auto it = catalogue.newest.find(parts.varname);
        // Strictly less, so of two spellings of one version, such as 01 and 1, the first stays.
        if (it == catalogue.newest.end() || it->second < parts.version) catalogue.newest[parts.varname] = parts.version;
    }
    return catalogue;
}

// Expects a name ending in .var, since the last four characters are dropped unseen. "A.B.7.var"
// gives "A.B" and 7. When the part behind the last dot is neither "latest" nor a number, the whole
// stem is the name and the version is the default one.
NameAndVersion split_file_name(const std::string& dotvar) {
    const std::string stem = dotvar.substr(0, dotvar.size() - 4);
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string::npos) return {stem, Version{}};
    const std::string version = stem.substr(dot + 1);
    // Stored as minus 1, so a file really named "latest" ranks below each version from zero up.
    if (version == "latest") return {stem.substr(0, dot), Version{true, "1"}};
    if (auto number = read_number(version)) return {stem.substr(0, dot), *number};
    return {stem, Version{}};
}

// Maps references to relative paths in two steps: first to file names, then to paths through
// relpath_of. One unlisted reference that does not end in .var fails the whole call with nullopt,
// while a package with no known version is just left out. The result may hold a path twice.
std::optional<std::vector<std::string>> resolve(const std::set<std::string>& references, const Catalogue& catalogue) {
    std::vector<std::string> names;
    for (const auto& reference : references) {
        const std::string name = file_name_of(reference);
        if (catalogue.joined_file_names.find("#" + name + "#") != std::string::npos) {
            names.push_back(name);
        } else if (!ends_with(name, ".var")) {
            return std::nullopt;
        } else {
            const NameAndVersion parts = split_file_name(name);
            const auto it = catalogue.newest.find(parts.varname);
            // The version asked for plays no part here. With versions 3 and 10 present,
            // "A.B.5.var" and "A.B.latest.var" both become version 10. The name is rebuilt from
            // the number, so a file spelled differently, such as 010, is not found below and drops
            // out.
            if (it != catalogue.newest.end()) names.push_back(parts.varname + "." + it->second.decimal() + ".var");
        }
    }
    std::vector<std::string> result;
    for (const auto& name : names) {
        const auto it = catalogue.relpath_of.find(name);
        if (it != catalogue.relpath_of.end()) result.push_back(it->second);
    }
    return result;
}

// Works in rounds: each pass analyses a batch of packages, places them and returns the packages
// their dependencies resolve to, which form the next batch. It ends when a pass finds nothing.
Closure dependency_closure(const std::vector<std::string>& requested, const Catalogue& catalogue, const World& world,
                           bool exclude_vars_missing_deps) {
    Closure closure;
    std::set<std::string> analysed;
    auto pass = [&](const std::vector<std::string>& packages) -> std::optional<std::set<std::string>> {
        std::set<std::string> available, with_missing, without_missing;
        for (const auto& package : packages) {
            // Each package is analysed once, so packages that depend on each other do not keep the
            // rounds going.
            if (!analysed.insert(package).second) continue;
            const auto path = catalogue.path_of.find(package);
            if (path == catalogue.path_of.end()) continue;
            const WrittenPackage* written = world.package_at(path->second);
            if (!written) throw std::logic_error("the generator did not write " + path->second);
            // One such package anywhere in the closure makes the whole result a failure with
            // nothing placed.
            if (written->meta == MetaKind::TopArray) return std::nullopt;
            bool missing = false;
            for (const auto& dependency : written->dependencies) {
                // A plain substring test against all relative paths. "A.B.latest" becomes "A.B."
                // and so is met by any version, and "A.B.1" is also met by "A.B.12.var"; which
                // file is then meant is left to resolve.
                if (catalogue.joined_relpaths.find(replace_all(dependency, ".latest", ".")) != std::string::npos) {
                    available.insert(dependency);
                } else {
                    missing = true;
                }
            }
            (missing ? with_missing : without_missing).insert(package);
        }
        std::set<std::string> names;
        for (const auto& dependency : available) names.insert(dependency + ".var");
        const auto resolved = resolve(names, catalogue);
        // The optional holds a value here, because each name passed in ends in .var.
        const std::set<std::string> found(resolved->begin(), resolved->end());
        closure.placed.insert(without_missing.begin(), without_missing.end());
        closure.placed.insert(found.begin(), found.end());
        // Leaves out only requested packages that no other package led to. Found dependencies are
        // placed above before their own dependencies are looked at, and those of a left-out
        // package are still followed.
        if (!exclude_vars_missing_deps) closure.placed.insert(with_missing.begin(), with_missing.end());
        return found;
    };
    auto found = pass(requested);
    while (found && !found->empty()) found = pass(std::vector<std::string>(found->begin(), found->end()));
    if (!found) {
        closure.fails = true;
        closure.placed.clear();
    }
    return closure;
}

// An entry of the prefs folder marks the package called like it plus ".var", either as a folder
// with a marker somewhere inside or as a .fav file, whose name keeps its ending. Marks without a
// package in the catalogue are dropped.
std::set<std::string> favourites(const std::string& prefs_folder, const Catalogue& catalogue) {
    std::set<std::string> candidates;
    std::vector<std::string> names;
    try {
        names = platform::list_dir(prefs_folder);
    } catch (const platform::FsError&) {
        return {};
    }
    for (const auto& name : names) {
        const std::string path = join(prefs_folder, name);
        if (platform::is_directory(path)) {
            if (!platform::is_link(path) && holds_marker(path)) candidates.insert(name + ".var");
        } else if (ends_with(name, ".fav")) {
            candidates.insert(name + ".var");
        }
    }
    std::set<std::string> result;
    for (const auto& candidate : candidates) {
        const auto it = catalogue.relpath_of.find(candidate);
        if (it != catalogue.relpath_of.end()) result.insert(it->second);
    }
    return result;
}

bool holds_scene(const std::string& relpath, const Catalogue& catalogue, const World& world) {
    const auto path = catalogue.path_of.find(relpath);
    if (path == catalogue.path_of.end()) return false;
    const WrittenPackage* written = world.package_at(path->second);
    return written && written->meta != MetaKind::NotZip && written->has_scene;
}

// All folders share one count, so a file with one name in each of two folders comes out as 2.
// Missing folders and folders that are links add nothing.
IdentityCounts names_below(const std::vector<std::string>& folders) {
    IdentityCounts counts;
    for (const auto& folder : folders) {
        if (platform::is_directory(folder) && !platform::is_link(folder)) count_names(folder, counts);
    }
    return counts;
}

// Decides which top-level entries of the source are expected in the thin tree as they are. Case is
// ignored, and the last test is for a prefix, not for the whole name.
bool is_carried_top_level(const std::string& name) {
    const std::string l = lower(name);
    return l != "addonpackages" && l != "saves" && l.rfind("vam_palimor", 0) != 0;
}

bool is_carried_in_saves(const std::string& name) { return lower(name) != "scene"; }

bool copy_meets_a_cycle(const std::string& vam) {
    for (const auto& name : platform::list_dir(vam)) {
        const std::string path = join(vam, name);
        // A fresh walk per entry does not contain the top folder, yet a link back to it is still
        // caught: the walk passes through the top folder and meets its starting entry, or the top
        // folder itself, a second time.
        std::vector<Identity> walk;
        if (is_carried_top_level(name) && platform::is_directory(path) && walk_meets_cycle(path, walk)) return true;
    }
    return false;
}

// Returns one text per difference, so an empty result means the tree matches. Checks go on after a
// fault to report as much as possible, but a file system error from a listing is passed on to the
// caller.
std::vector<std::string> check_thin(const std::string& thin, const std::string& vam, bool copy_mode,
                                    const std::set<std::string>& placed, const std::string& preset_name) {
    std::vector<std::string> problems;
    auto fault = [&](const std::string& text) { problems.push_back(text); };

    // A file as a second name of the source, anything else as a link to it.
    auto linked = [&](const std::string& src, const std::string& dst) {
        if (platform::is_regular_file(src)) {
            // The link test comes first because identities are read through links: a link to the
            // source would have the right identity without being a hard link.
            if (platform::is_link(dst) || !platform::is_regular_file(dst) || identity_of(dst) != identity_of(src)) {
                fault("not a hard link of " + src + ": " + dst);
            }
        } else if (!platform::is_link(dst)) {
            // When the source itself leads nowhere there is no identity to compare, so being a
            // link is enough.
            fault("not a link: " + dst);
        } else if (platform::exists(src) && (!platform::exists(dst) || identity_of(dst) != identity_of(src))) {
            fault("link does not lead to " + src + ": " + dst);
        }
    };
    auto copied_file = [&](const std::string& src, const std::string& dst) {
        if (platform::is_link(dst) || !platform::is_regular_file(dst)) {
            fault("not a file: " + dst);
        } else if (identity_of(dst) == identity_of(src)) {
            // Equal content would hide a hard link, so the identity is compared before the bytes
            // and the time.
            fault("a hard link where a copy belongs: " + dst);
        } else if (platform::read_file(dst) != platform::read_file(src) ||
                   fixtures::mtime_ns(dst) != fixtures::mtime_ns(src)) {
            fault("copy differs in content or time: " + dst);
        }
    };

    std::set<std::string> expected_top = {"__DO_NOT_DELETE_FILES_HERE__", "AddonPackages", "Saves"};
    std::vector<std::string> carried;
    for (const auto& name : platform::list_dir(vam)) {
        if (is_carried_top_level(name)) {
            expected_top.insert(name);
            carried.push_back(name);
        }
    }
    const std::set<std::string> top = listing(thin);
    if (top != expected_top) fault("top level " + show(top) + ", expected " + show(expected_top));

    const std::string warning = join(thin, "__DO_NOT_DELETE_FILES_HERE__");
    if (!platform::is_regular_file(warning) || platform::read_file(warning) != preset_name) {
        fault("warning file missing or not holding the preset name");
    }

    const std::string addon = join(thin, "AddonPackages");
    if (!platform::is_directory(addon) || platform::is_link(addon)) {
        fault("AddonPackages is no real folder");
    } else {
        std::map<std::string, std::string> tree;
        describe_tree(addon, "", false, tree);
        std::set<std::string> files;
        for (const auto& [rel, kind] : tree) {
            if (kind[0] == 'F') {
                files.insert(rel);
            } else if (kind == "L") {
                fault("a link in AddonPackages: " + rel);
            } else {
                // A folder is expected only on the way to a placed package. The separator keeps
                // "a" from being accepted for "ab/X.var". The copy r is needed because C++17
                // lambdas cannot capture a structured binding by name.
                const bool leads_to_package = std::any_of(placed.begin(), placed.end(), [&, r = rel](const auto& p) {
                    return p.rfind(r + platform::sep, 0) == 0;
                });
                if (!leads_to_package) fault("a folder in AddonPackages that holds no placed package: " + rel);
            }
        }
        if (files != placed) fault("AddonPackages holds " + show(files) + ", expected " + show(placed));
        for (const auto& rel : placed) {
            // Already reported by the comparison of the sets above.
            if (!files.count(rel)) continue;
            const std::string src = join(join(vam, "AddonPackages"), rel);
            if (copy_mode) {
                copied_file(src, join(addon, rel));
            } else {
                linked(src, join(addon, rel));
            }
        }
    }

    const std::string saves = join(thin, "Saves");
    const std::string vam_saves = join(vam, "Saves");
    if (!platform::is_directory(saves) || platform::is_link(saves)) {
        fault("Saves is no real folder");
    } else {
        std::set<std::string> expected;
        for (const auto& name : platform::list_dir(vam_saves)) {
            if (is_carried_in_saves(name)) expected.insert(name);
        }
        const std::set<std::string> actual = listing(saves);
        if (actual != expected) fault("Saves holds " + show(actual) + ", expected " + show(expected));
        for (const auto& name : expected) {
            // Entries of Saves are expected as links in both modes; copy_mode matters only for
            // packages and carried top-level entries.
            if (actual.count(name)) linked(join(vam_saves, name), join(saves, name));
        }
    }

    for (const auto& name : carried) {
        const std::string src = join(vam, name);
        const std::string dst = join(thin, name);
        if (!platform::entry_exists(dst)) continue;  // reported with the top level
        if (!copy_mode) {
            linked(src, dst);
        } else if (platform::is_directory(src)) {
            if (platform::is_link(dst) || !platform::is_directory(dst)) {
                fault("not a copied folder: " + dst);
                continue;
            }
            std::map<std::string, std::string> want, have;
            // The source is read through its links, since the copy must hold what they lead to,
            // while a link left in the copy shows up as "L" and makes the maps differ. The source
            // must be free of loops, which copy_meets_a_cycle can tell beforehand.
            describe_tree(src, "", true, want);
            describe_tree(dst, "", false, have);
            if (want != have) fault("copied folder differs from its source: " + dst);
        } else {
            copied_file(src, dst);
        }
    }
    return problems;
}

}  // namespace property
