// The floor's work on folders: the Thin VaM built from folder handles, its
// removal, and the search for favourite markers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "floor.hpp"

namespace bench::floor_build {

// The Thin VaM at options.thin (which must not exist): the warning file, the
// top-level items of options.vam but AddonPackages, Saves and the program's
// own files (hard links and symbolic links, or copies keeping times), the
// packages at their relpaths (hard links or copies), and Saves with links to
// every item but "scene".
void build_thin(const FloorOptions& options, const std::vector<std::string_view>& relpaths);

// Refuses a folder without the warning file, then removes the tree without
// following links.
void remove_thin(const std::string& thin);

// The first component below `prefs` of every ".fav" file (links to folders
// not followed), once each.
std::vector<std::string> folders_with_favourite_markers(const std::string& prefs);

}  // namespace bench::floor_build
