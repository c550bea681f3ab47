// An independent model of what the program must do with a main
// installation: which packages the catalogue holds, how requests and
// dependency names resolve, the dependency closure, the favourites, and what
// a finished Thin VaM holds. It reads the installation from disk and the
// packages' meta.json from what the generator wrote.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "property/world.hpp"

namespace property {

// A version number of any length: sign and decimal digits, no leading zeros.
struct Version {
    bool negative = false;
    std::string digits = "0";
    std::string decimal() const { return (negative ? "-" : "") + digits; }
    friend bool operator<(const Version& a, const Version& b);
};

struct Catalogue {
    std::vector<std::string> relpaths;              // in the search's order
    std::map<std::string, std::string> path_of;     // relpath -> full path
    std::string joined_relpaths;                    // "#a#b#"
    std::map<std::string, std::string> relpath_of;  // file name -> relpath of its last occurrence
    std::string joined_file_names;                  // each file name once, "#a#b#"
    std::map<std::string, Version> newest;          // package name -> greatest version
};

// The recursive search below AddonPackages: names beginning with "." are
// skipped at every level, folder links are followed, a folder already on the
// current walk is not entered again, only regular files ending in ".var"
// (letter case counting) are packages.
Catalogue scan_catalogue(const std::string& addon_packages);

// Package name and version of a file name ending in ".var". The number rule
// is modelled for what the generator writes: ASCII, full-width and
// Arabic-Indic digits, single underscores between digits, a sign, blanks and
// no-break spaces around.
struct NameAndVersion {
    std::string varname;
    Version version;
};
NameAndVersion split_file_name(const std::string& dotvar);

// Exact file name, else the newest version of the package name, else
// nothing. nullopt: the whole resolution fails ("ERROR: Invalid var string").
std::optional<std::vector<std::string>> resolve(const std::set<std::string>& references, const Catalogue& catalogue);

struct Closure {
    bool fails = false;  // a taken-up package's meta.json ends the pass
    std::set<std::string> placed;
};
Closure dependency_closure(const std::vector<std::string>& requested, const Catalogue& catalogue, const World& world,
                           bool exclude_vars_missing_deps);

// The favourites that get-var-list finds (relpaths).
std::set<std::string> favourites(const std::string& prefs_folder, const Catalogue& catalogue);
// Whether the random pick can choose this favourite: an archive that opens and
// holds a member below "Saves/scene/".
bool holds_scene(const std::string& relpath, const Catalogue& catalogue, const World& world);

// Identities of the regular files (links not followed) below the folders,
// counted per name: what a Thin VaM adds to the link counts of the files it
// hard-links.
using IdentityCounts = std::map<std::pair<std::uint64_t, std::uint64_t>, int>;
IdentityCounts names_below(const std::vector<std::string>& folders);

bool is_carried_top_level(const std::string& name);
bool is_carried_in_saves(const std::string& name);

// Whether a copy build can copy every carried top-level folder: a folder link
// that leads back to a folder above it on the walk makes the copy endless.
bool copy_meets_a_cycle(const std::string& vam);

// What is wrong with a Thin VaM that a build finished, one line per fault.
std::vector<std::string> check_thin(const std::string& thin, const std::string& vam, bool copy_mode,
                                    const std::set<std::string>& placed, const std::string& preset_name);

}  // namespace property
