#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/detail/walk_tree.hpp"
#include "platform/paths.hpp"
#include "platform/walk.hpp"

namespace platform {

void WalkVisitor::unlistable(const std::string&, const FsError& error) { throw error; }

void WalkVisitor::loop(const std::string& path) {
    throw FsError("A folder link leads back to a folder above it: '" + path + "' (walk)");
}

namespace detail {

namespace {

class Tree {
public:
    Tree(const WalkOptions& options, WalkVisitor& visitor) : options_(options), visitor_(visitor) {}

    // The folder `entry` names, open; nothing (after telling the visitor)
    // when it cannot be opened or leads back to one of its ancestors.
    std::unique_ptr<OpenFolder> enter(OpenFolder& parent, const WalkEntry& entry, const std::string& path,
                                      bool follow) {
        std::optional<FsError> failure;
        std::unique_ptr<OpenFolder> child =
            parent.open_folder(entry, path, follow, options_.refuse_mount_points, failure);
        if (!child) {
            visitor_.unlistable(path, *failure);
            return nullptr;
        }
        if (std::find(ancestors_.begin(), ancestors_.end(), child->identity()) != ancestors_.end()) {
            visitor_.loop(path);
            return nullptr;
        }
        return child;
    }

    void below(OpenFolder& folder) {
        std::vector<WalkEntry> entries;
        try {
            entries = folder.list();
        } catch (const FsError& error) {
            visitor_.unlistable(folder.path(), error);
            return;
        }
        ancestors_.push_back(folder.identity());
        for (const std::size_t position : visitor_.visit(folder, entries)) {
            const WalkEntry& entry = entries.at(position);
            const bool enter_it =
                entry.kind == WalkEntry::Kind::folder && !(entry.link && options_.links == LinkPolicy::skip);
            if (!enter_it) {
                visitor_.take(folder, entry);
                continue;
            }
            if (!visitor_.keep_going()) break;
            std::unique_ptr<OpenFolder> child =
                enter(folder, entry, join(folder.path(), entry.name), options_.links == LinkPolicy::follow);
            if (!child) continue;
            below(*child);
            visitor_.done(folder, *child, entry);
        }
        ancestors_.pop_back();
    }

private:
    const WalkOptions& options_;
    WalkVisitor& visitor_;
    std::vector<FileIdentity> ancestors_;  // the folders the walk is inside
};

}  // namespace

void walk_tree(OpenFolder& parent, const WalkEntry& top, const std::string& root, bool follow_top,
               const WalkOptions& options, WalkVisitor& visitor) {
    Tree tree(options, visitor);
    std::unique_ptr<OpenFolder> folder = tree.enter(parent, top, root, follow_top);
    if (!folder) return;
    tree.below(*folder);
    visitor.done(parent, *folder, top);
}

}  // namespace detail

}  // namespace platform
