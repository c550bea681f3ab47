// File-system facility: every call the program makes into the file system.
// Failures raise FsError whose text is the system's description and names the
// path concerned. Queries documented as "never throws" answer false where the
// platform cannot tell.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class FsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Entry names of a folder in the order the file system lists them ("." and ".."
// left out). Follows a link at `path` itself. Throws FsError.
std::vector<std::string> list_dir(const std::string& path);

// What a listing tells of an entry without a further query: `file` and
// `folder` only where the entry itself is a regular file or a real folder (no
// link, junction or device); `unknown` otherwise, where is_regular_file() and
// is_directory() must ask.
enum class EntryKind { file, folder, unknown };
struct DirEntry {
    std::string name;
    EntryKind kind;
};
// list_dir() with each entry's kind, in the same order. Throws FsError.
std::vector<DirEntry> list_dir_entries(const std::string& path);

// Whether an entry exists, links followed (a broken link counts as absent).
bool exists(const std::string& path);
// Whether an entry exists at the path itself, a broken link included.
bool entry_exists(const std::string& path);
// Links followed.
bool is_regular_file(const std::string& path);
bool is_directory(const std::string& path);
// The entry itself is a symbolic link or a junction (a reparse point on Windows).
bool is_link(const std::string& path);
// The entry itself carries the folder attribute, links not followed: a real
// folder, a junction, a directory symbolic link. On POSIX: a real folder or any
// symbolic link (a POSIX link has no kind of its own).
bool has_directory_attribute(const std::string& path);

// Identity of the file or folder a path leads to (links followed).
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
FileIdentity file_identity(const std::string& path);

// Number of hard links of the entry itself (a link is not followed).
std::uint64_t link_count(const std::string& path);

// Creates the folder and any missing parents; an existing folder is no error.
void create_directories(const std::string& path);

// Whole file as bytes.
std::string read_file(const std::string& path);
// Creates or truncates, writes the bytes unchanged.
void write_file(const std::string& path, std::string_view bytes);
// Creates or truncates in the platform's text mode: on Windows each "\n"
// becomes "\r\n".
void write_text_file(const std::string& path, std::string_view text);

// Deletes a file, or a link itself (never what it leads to).
void remove_file(const std::string& path);
// Removes an empty folder, or a junction or symbolic link itself; a folder
// that holds anything makes it fail.
void remove_empty_dir_or_link(const std::string& path);
// Removes a whole tree, depth first in listing order, never entering a link or
// junction: a link is removed as an entry. Fails, removing nothing, when `path`
// itself is a link. The first entry that cannot be removed ends it with the
// platform's error; attributes are not changed.
void remove_tree(const std::string& path);

// A second name `new_path` for the file at `existing` (a symbolic link there
// is followed).
void hard_link(const std::string& existing, const std::string& new_path);
// Copies one file (links at `src` followed), keeping its timestamps. Fails,
// writing nothing, when `src` is no regular file or `dst` is another name of
// the same file (truncating it would empty the source).
void copy_file_keep_times(const std::string& src, const std::string& dst);
// Copies a folder tree; what links inside lead to is copied, files keep their
// timestamps.
void copy_tree(const std::string& src, const std::string& dst);
// A directory junction at `link` that leads to `target` (POSIX: a symbolic
// link to the absolute target).
void make_junction(const std::string& target, const std::string& link);

// The absolute form of `path` with every link and junction resolved in its
// longest leading part that exists; the rest follows as written, normalised.
// Throws FsError when an existing part cannot be resolved.
std::string resolve_links(const std::string& path);
// Whether `path` names the folder `folder` itself or lies inside it, by the
// text of the two paths (give both resolved): letter case ignored where the
// file system ignores it (Windows), exact on POSIX. Never throws.
bool is_same_or_inside(const std::string& path, const std::string& folder);

}  // namespace platform
