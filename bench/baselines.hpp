// The work the commands cannot avoid, done plainly with the standard library
// and libzip: what each command is measured against. Nothing here uses the
// program's own code, so that a slow path there cannot slow its yardstick.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// Every regular file named *.var below `folder`: a plain recursive listing.
std::vector<std::string> walk_var_files(const std::string& folder);

// The first path component of every *.fav file below `prefs_folder`.
std::vector<std::string> walk_favourite_markers(const std::string& prefs_folder);

// Opens each package, reads its root meta.json and parses it; returns the
// number of dependency names seen.
std::size_t read_meta_files(const std::string& addon_packages, const std::vector<std::string>& relpaths);

// The Thin VaM's layout from `vam` into `thin` (which must not exist): the
// warning file, the top-level items (hard links and symbolic links, or copies
// keeping times with `copy`), AddonPackages with `relpaths` (links or copies)
// and Saves with links to every item but "scene".
void build_thin_tree(const std::string& vam, const std::string& thin, const std::vector<std::string>& relpaths,
                     bool copy);

// Removes a tree without following links inside it.
void remove_tree(const std::string& path);

}  // namespace bench
