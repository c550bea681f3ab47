// The one folder walk: the package scan, the search for favourite markers,
// the tree copy and the removal of a Thin VaM all go through it. It works from
// open handles: each folder is opened relative to the folder above it and
// listed from its own handle, so a folder swapped for a link meanwhile is
// never followed where the policy says links are not, and what the visitor
// removes goes relative to that handle too.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.hpp"

namespace platform {

// What the walk does with a link or junction that leads to a folder.
enum class LinkPolicy {
    // The link is an entry of its own (kind `link`), never entered.
    skip,
    // What the link leads to counts: a link to a folder is a folder, a link to
    // a file a file, a broken link `other`. A folder that is one of the walk's
    // own ancestors (a loop) is not entered again: the visitor's loop() says
    // whether that ends the walk.
    follow,
};

struct WalkOptions {
    LinkPolicy links = LinkPolicy::skip;
    // A folder where another file system (or another view of one) is mounted
    // ends the walk with an error naming it, before it is entered; the root
    // too. Windows mount points are reparse points: links.
    bool refuse_mount_points = false;
    // A link or junction at the root itself: followed, as any path that is
    // given is, or (false) refused with an error and nothing visited.
    bool follow_root_link = true;
    // With more than one, the walk opens and lists sub-folders ahead on the
    // others while it visits, for a visitor that changes nothing in the tree:
    // it is told the same, in the same order, as with one.
    std::size_t threads = 1;
};

struct WalkEntry {
    enum class Kind { file, folder, other };
    // As listed (on Windows narrowed to UTF-8 for paths and messages). It
    // points into the listing of its folder and is valid only while the walk
    // is at that folder (visit(), take(), done()): a visitor that keeps a
    // name copies it.
    std::string_view name;
    // What the entry leads to: a link to a folder is a folder, a broken link
    // or a device `other`.
    Kind kind;
    // The entry itself is a link or a junction (a reparse point that stands
    // for another path on Windows).
    bool link;
    std::size_t position;  // in the folder's listing
};

// A folder of the walk, open while the visitor is called for it.
class WalkFolder {
public:
    virtual ~WalkFolder() = default;
    // Its path: the root's as given, then joined with each name as listed.
    virtual const std::string& path() const = 0;
    virtual const FileIdentity& identity() const = 0;
    // Its access and modification times as they were when it was opened,
    // before the walk listed it.
    virtual const EntryTimes& times() const = 0;
    // Removes one of its entries, relative to its handle and under the name as
    // listed: a file or a link itself (never what it leads to), or a folder
    // that is empty by now. Fails with the platform's error.
    virtual void remove(const WalkEntry& entry) = 0;
};

class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;
    // A folder's entries in listing order ("." and ".." left out). Returns the
    // positions of the entries to take, in the order to take them: a folder
    // is entered (and done() follows the walk below it); any other entry, and
    // under LinkPolicy::skip a link of any kind, goes to take().
    virtual std::vector<std::size_t> visit(WalkFolder& folder, const std::vector<WalkEntry>& entries) = 0;
    virtual void take(WalkFolder& /*folder*/, const WalkEntry& /*entry*/) {}
    // After the walk below `child` is done, while `parent` (the folder that
    // holds it; for the root the folder above it) is still open.
    virtual void done(WalkFolder& /*parent*/, WalkFolder& /*child*/, const WalkEntry& /*entry*/) {}
    // A folder that cannot be opened or listed: by default its error ends
    // the walk; a visitor may return instead and the walk goes on without it.
    virtual void unlistable(const std::string& path, const FsError& error);
    // Under LinkPolicy::follow, a folder that leads back to one of its
    // ancestors: not entered. By default that ends the walk with an error
    // naming it; a visitor may return instead and the walk goes on.
    virtual void loop(const std::string& path);
    // Asked before each folder is entered: false ends the walk quietly.
    virtual bool keep_going() const { return true; }
};

// Walks the tree at `root` depth first: visit() for a folder, then what it
// chose, entry by entry, then done().
void walk(const std::string& root, const WalkOptions& options, WalkVisitor& visitor);

}  // namespace platform
