// The floor: the work that the commands' input makes unavoidable, done as
// tightly as one thread can on Linux, so that the program's times can be read
// against it. System calls directly (getdents64, openat, pread, linkat,
// symlinkat, mkdirat, copy_file_range), zlib's raw inflate and crc32, one
// scan of each meta.json; no libzip, no JSON library, no std::filesystem, and
// nothing of the program's own code. It places exactly the packages that the
// program places, by the same rules, and tools/bench checks that it does.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// A run the floor cannot make as the program would (a payload it does not
// take, a failure the program would report): the benchmark stops on it.
class FloorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FloorOptions {
    std::string vam;      // the main installation (--vam-path)
    std::string thin;     // the Thin VaM (--vam-thin-path); must not exist yet
    std::string payload;  // the create-thin payload, read and then removed as the program does; may be empty
    bool copy = false;    // copy mode instead of hard links and symbolic links
    bool exclude_vars_missing_deps = false;
    std::string preset_name;  // written into the warning file
};

struct FloorResult {
    std::size_t catalogue = 0;        // var files found below AddonPackages
    std::vector<std::string> placed;  // create-thin: the relpaths placed, in catalogue order
    std::size_t favourites = 0;       // get-var-list: favourite packages found
};

// The prologue's floor: the walk of AddonPackages into the joined text of the
// relpaths and one hash map from file name to relpath, nothing else.
FloorResult floor_walk(const FloorOptions& options);

// get-var-list --include-favorites: the walk, then the favourite markers
// below AddonPackagesFilePrefs matched against the file names.
FloorResult floor_favourites(const FloorOptions& options);

// create-thin: the walk with the maps the resolution needs, the requests
// resolved, the closure read from each placed package's meta.json, and the
// Thin VaM built (warning file, top-level items, packages, Saves).
FloorResult floor_create_thin(const FloorOptions& options);

// delete-thin: the walk, the test for the warning file, and the removal of
// the Thin VaM's tree without following links.
FloorResult floor_delete_thin(const FloorOptions& options);

}  // namespace bench
