// The tree copy of copy mode, the same on every platform: it follows links
// and junctions (what they lead to is copied), so it keeps the folders it is
// inside to end a cycle instead of copying it again at every level.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/paths.hpp"

namespace platform {

namespace {

void copy_tree_below(const std::string& src, const std::string& dst, std::vector<FileIdentity>& above) {
    const FileIdentity identity = file_identity(src);
    if (std::find(above.begin(), above.end(), identity) != above.end()) {
        throw FsError("A folder link leads back to a folder above it: '" + src + "' (copy tree)");
    }
    above.push_back(identity);
    // Read before the listing, which may change the access time.
    const EntryTimes times = entry_times(src);
    create_directory(dst);
    for (const std::string& name : list_dir(src)) {
        const std::string from = join(src, name);
        const std::string to = join(dst, name);
        if (is_directory(from)) {
            copy_tree_below(from, to, above);
        } else {
            copy_file_keep_times(from, to);
        }
    }
    set_entry_times(dst, times);
    above.pop_back();
}

}  // namespace

void copy_tree(const std::string& src, const std::string& dst) {
    std::vector<FileIdentity> above;
    copy_tree_below(src, dst, above);
}

}  // namespace platform
