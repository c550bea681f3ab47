// What the folder walk needs of a backend: a folder held open that lists its
// entries from its own handle and opens a sub-folder relative to it. The walk
// itself (walk_tree) is the same on every platform. Internal to the platform
// layer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/walk.hpp"

namespace platform::detail {

class OpenFolder : public WalkFolder {
public:
    // Its entries, listed from its own handle. Throws FsError.
    virtual std::vector<WalkEntry> list() = 0;
    // The folder `entry` names inside it, opened relative to its handle and
    // through a link only when `follow`. Nothing, with `failure` set, when it
    // cannot be opened or is no folder to enter; a mount point that is
    // refused throws FsError naming it.
    virtual std::unique_ptr<OpenFolder> open_folder(const WalkEntry& entry, const std::string& path, bool follow,
                                                    bool refuse_mount_points, std::optional<FsError>& failure) = 0;
};

// Walks the folder `top` names inside `parent` (the folder above the walk's
// root, whose path is `root`), depth first, as platform::walk documents.
void walk_tree(OpenFolder& parent, const WalkEntry& top, const std::string& root, bool follow_top,
               const WalkOptions& options, WalkVisitor& visitor);

}  // namespace platform::detail
