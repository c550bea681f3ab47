// File-system facility: every call the program makes into the file system.
// Failures raise FsError whose text is the system's description and names the
// path concerned. Queries documented as "never throws" answer false where the
// platform cannot tell.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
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

// Identity of a file or folder: the volume and the file's number on it
// (device and inode on POSIX; volume serial number and 128-bit file id on
// Windows, whose high half is `index_high`). Two paths with the same identity
// name one entry, whatever their text.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t index_high = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
// How the Windows backend makes a file's identity from what the system tells
// of it: the 128-bit file id and the 64-bit volume serial number where the
// file system gives them (FileIdInfo; on ReFS the 64-bit index of the older
// query is not unique), else that index and the older 32-bit serial number.
struct WindowsFileIds {
    bool has_id_info = false;
    std::uint64_t volume_serial = 0;          // FileIdInfo
    std::array<unsigned char, 16> file_id{};  // FileIdInfo, little-endian as stored
    std::uint32_t volume_serial_32 = 0;       // the older query
    std::uint32_t index_high = 0;
    std::uint32_t index_low = 0;
};
FileIdentity windows_file_identity(const WindowsFileIds& ids);

// Of what the path leads to (links followed). Throws FsError.
FileIdentity file_identity(const std::string& path);
// The same, or nothing when the path leads nowhere or cannot be asked.
std::optional<FileIdentity> find_file_identity(const std::string& path);

// What an entry is by itself, links not followed: `link` is a symbolic link
// or (on Windows) a reparse point that stands for another path, such as a
// junction or a volume mount point.
enum class OwnKind { none, file, folder, link, other };
struct EntryStatus {
    OwnKind kind = OwnKind::none;
    std::uint64_t link_count = 0;
    FileIdentity identity;
};
// The entry at the path itself; kind `none` when nothing is there. Throws
// FsError when the entry cannot be read.
EntryStatus entry_status(const std::string& path);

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
// Creates a new file with the bytes; fails, writing nothing, when any entry
// (a file, a link, a broken link) already has the name, so nothing is ever
// written through an existing name.
void create_new_file(const std::string& path, std::string_view bytes);
// Replaces the file at `path` with the text (platform's text mode): written
// to a new file beside it and renamed over the old name, so another name of
// the old file, or what a link there leads to, keeps its content.
void replace_text_file(const std::string& path, std::string_view text);

// Deletes a file, or a link itself (never what it leads to).
void remove_file(const std::string& path);
// Removes an empty folder, or a junction or symbolic link itself; a folder
// that holds anything makes it fail.
void remove_empty_dir_or_link(const std::string& path);
// Removes one entry, relative to an open handle of its folder and without
// following a link at its name: a real folder only when it is empty, a link
// or junction itself (never what it leads to), a file. Fails when the folder
// that holds it is itself a link.
void remove_entry(const std::string& path);
// Removes a whole tree, depth first in listing order. Every step works from an
// open handle of the folder being emptied, so a folder swapped for a link
// meanwhile is never followed: a link or junction is removed as an entry and
// never entered, and a mount point (a folder where another file system, or
// another view of one, is mounted) is not entered at all: the removal stops
// there with an error naming it. The names in `names_last` that are directly
// inside `path` go after everything else, in their order, so that a removal
// that stops part-way leaves them. When `expected_root` is given, the opened
// root must be that entry. Fails, removing nothing, when `path` itself is a
// link or a mount point. The first entry that cannot be removed ends it with
// the platform's error; attributes are not changed.
void remove_tree(const std::string& path, const std::vector<std::string>& names_last = {},
                 const std::optional<FileIdentity>& expected_root = std::nullopt);

// A second name `new_path` for the file at `existing` (a symbolic link there
// is followed).
void hard_link(const std::string& existing, const std::string& new_path);
// Copies one file (links at `src` followed) to a new file `dst`, keeping its
// timestamps. Fails, writing nothing, when `src` is no regular file or any
// entry already has the name `dst` (writing through it could change another
// name of a file of the main installation).
void copy_file_keep_times(const std::string& src, const std::string& dst);
// Copies a folder tree into the new folder `dst`; what links inside lead to
// is copied, files and folders keep their timestamps. A folder link that leads
// back to a folder above it (a cycle) ends the copy with an error naming it.
void copy_tree(const std::string& src, const std::string& dst);
// Creates one folder; fails when any entry already has the name.
void create_directory(const std::string& path);
// The access and modification times of what `path` leads to, in the
// platform's own units (nanoseconds on POSIX, 100 ns on Windows).
struct EntryTimes {
    std::int64_t access = 0;
    std::int64_t modification = 0;
};
EntryTimes entry_times(const std::string& path);
// Sets them on the entry at `path` itself (a link there is not followed).
void set_entry_times(const std::string& path, const EntryTimes& times);
// A directory junction at `link` that leads to `target` (POSIX: a symbolic
// link to the absolute target).
void make_junction(const std::string& target, const std::string& link);

// The absolute form of `path` with every link and junction resolved in its
// longest leading part that exists; the rest follows as written, normalised.
// Throws FsError when an existing part cannot be opened. An existing part that
// the file system cannot name (some RAM disks and user-mode file systems on
// Windows) is named through its volume's mount path, or else taken as written.
std::string resolve_links(const std::string& path);
// Whether `path` names the folder `folder` itself or lies inside it, by the
// text of the two paths (give both resolved): letter case ignored where the
// file system ignores it (Windows), exact on POSIX. Never throws.
bool is_same_or_inside(const std::string& path, const std::string& folder);

// An exclusive claim on one Thin VaM for one run, held while the object
// lives; taking it never waits and writes nothing. POSIX: a lock on an open
// handle of the nearest existing folder above `path`; Windows: a named mutex
// of the session, named after the final form of `path`. Throws FsError naming
// `path` when another run holds it.
class RunLock {
public:
    explicit RunLock(const std::string& path);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

private:
    long long handle_;  // the platform's descriptor or handle
};

}  // namespace platform
