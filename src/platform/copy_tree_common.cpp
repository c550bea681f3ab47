// The tree copy of copy mode, the same on every platform: a walk that follows
// links and junctions (what they lead to is copied) and ends at a folder that
// leads back to a folder above it instead of copying it again at every level.
#include <string>

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/walk.hpp"

namespace platform {

namespace {

class Copy final : public WalkVisitor {
public:
    Copy(const std::string& src, const std::string& dst) : src_(src), dst_(dst) {}

    std::vector<std::size_t> visit(WalkFolder& folder, const std::vector<WalkEntry>& entries) override {
        const std::string to = destination(folder);
        create_directory(to);
        std::vector<std::size_t> order;
        order.reserve(entries.size());
        for (const WalkEntry& entry : entries) order.push_back(entry.position);
        return order;
    }

    // Not a folder: copied as a file (an entry that is none fails there).
    void take(WalkFolder& folder, const WalkEntry& entry) override {
        copy_file_keep_times(join(folder.path(), entry.name), join(destination(folder), entry.name));
    }

    // The folder's times as they were before it was listed.
    void done(WalkFolder&, WalkFolder& child, const WalkEntry&) override {
        set_entry_times(destination(child), child.times());
    }

private:
    std::string destination(const WalkFolder& folder) const {
        return folder.path().size() == src_.size() ? dst_ : dst_ + folder.path().substr(src_.size());
    }

    const std::string& src_;
    const std::string& dst_;
};

}  // namespace

void copy_tree(const std::string& src, const std::string& dst) {
    Copy copy(src, dst);
    walk(src, WalkOptions{LinkPolicy::follow, false}, copy);
}

}  // namespace platform
