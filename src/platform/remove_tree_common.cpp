// The removal of a whole tree, the same on every platform: a walk that
// never follows a link, never enters a mount point, and removes each entry
// relative to the open folder that holds it.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/walk.hpp"

namespace platform {

namespace {

class Removal final : public WalkVisitor {
public:
    Removal(const std::vector<std::string>& names_last, const std::optional<FileIdentity>& expected_root)
        : names_last_(names_last), expected_root_(expected_root) {}

    std::vector<std::size_t> visit(WalkFolder& folder, const std::vector<WalkEntry>& entries) override {
        std::vector<std::size_t> order;
        order.reserve(entries.size());
        const bool root = !root_seen_;
        root_seen_ = true;
        if (root && expected_root_ && folder.identity() != *expected_root_) {
            throw FsError("The folder changed before it was removed: '" + folder.path() + "'");
        }
        // Listing order, depth first; at the root the names to take last go
        // after everything else, in their own order.
        for (const WalkEntry& entry : entries) {
            if (!root || std::find(names_last_.begin(), names_last_.end(), entry.name) == names_last_.end()) {
                order.push_back(entry.position);
            }
        }
        if (root) {
            for (const std::string& name : names_last_) {
                const auto it = std::find_if(entries.begin(), entries.end(),
                                             [&](const WalkEntry& entry) { return entry.name == name; });
                if (it != entries.end()) order.push_back(it->position);
            }
        }
        return order;
    }

    // A file, a link or junction (removed itself), or anything else.
    void take(WalkFolder& folder, const WalkEntry& entry) override { folder.remove(entry); }

    // A real folder, empty by now.
    void done(WalkFolder& parent, WalkFolder&, const WalkEntry& entry) override { parent.remove(entry); }

private:
    const std::vector<std::string>& names_last_;
    const std::optional<FileIdentity>& expected_root_;
    bool root_seen_ = false;
};

}  // namespace

void remove_tree(const std::string& path, const std::vector<std::string>& names_last,
                 const std::optional<FileIdentity>& expected_root) {
    Removal removal(names_last, expected_root);
    walk(path, WalkOptions{LinkPolicy::skip, true, false}, removal);
}

}  // namespace platform
