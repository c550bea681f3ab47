// Windows backend of the file-system facility. Every path goes to the system
// as UTF-16 with the "\\?\" prefix where it is long. Links and junctions are
// reparse points: the removals never open anything through one, because the
// folder behind a junction is the main installation's.
#include "platform/detail/final_path.hpp"
#include "platform/detail/volumes.hpp"
#include "platform/detail/windows.hpp"
#include "platform/detail/windows_handles.hpp"

#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/reparse_data.hpp"

namespace platform {

using detail::Handle;
using detail::long_path;
using namespace detail::handles;

namespace {

// The default argument is evaluated at each call that leaves it out, so such a call must come
// right after the failing system call; where anything runs in between, the code is saved first and
// passed.
[[noreturn]] void fail(const std::string& what, const std::string& path, DWORD error = ::GetLastError()) {
    throw FsError("[WinError " + std::to_string(error) + "] " + detail::error_text(error) + ": '" + path + "'" +
                  (what.empty() ? "" : " (" + what + ")"));
}

[[noreturn]] void fail2(const std::string& what, const std::string& a, const std::string& b,
                        DWORD error = ::GetLastError()) {
    throw FsError("[WinError " + std::to_string(error) + "] " + detail::error_text(error) + ": '" + a + "' -> '" + b +
                  "' (" + what + ")");
}

// `path` made absolute, but a path already final stays as it is: a name
// listed from a folder keeps the dots and blanks at its end, which the
// system's full-path rules would trim.
std::string absolute_verbatim(const std::string& path) {
    // The system's own forms are taken as they are, as the system does.
    if (path.rfind("\\\\?\\", 0) == 0 || path.rfind("\\\\.\\", 0) == 0) return path;
    return detail::is_final_absolute(detail::widen(path)) ? path : make_absolute(path);
}

// A handle for reading metadata; `follow` false opens a reparse point itself.
HANDLE open_metadata(const std::string& path, bool follow, DWORD access = FILE_READ_ATTRIBUTES) {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Without
    // FILE_FLAG_OPEN_REPARSE_POINT the system goes through links to the target, and the open fails
    // where the target is missing.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return ::CreateFileW(long_path(path).c_str(), access, share_all, nullptr, OPEN_EXISTING, flags, nullptr);
}

// Does not follow links. On failure it returns INVALID_FILE_ATTRIBUTES, in which all bits are set,
// so callers must test for that value before they test single flags.
DWORD own_attributes(const std::string& path) { return ::GetFileAttributesW(long_path(path).c_str()); }

// Attributes of what the path leads to; false when nothing (or a broken link).
bool followed_attributes(const std::string& path, DWORD& attributes) {
    attributes = own_attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    Handle handle(open_metadata(path, true));
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info)) return false;
    attributes = info.dwFileAttributes;
    return true;
}

bool is_reparse_point(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Keeps the raw attributes from the listing, so that remove_tree_inside and list_dir_entries can
// tell links, folders and files apart without asking again for each entry.
struct Entry {
    std::string name;
    DWORD attributes;
};

// The folder's entries with their own attributes (a reparse point's, not its
// target's), as FindFirstFileExW lists them.
std::vector<Entry> list_entries(const std::string& path) {
    WIN32_FIND_DATAW data;
    const std::wstring pattern = long_path(join(path, "*", '\\'));
    HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    std::vector<Entry> entries;
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A drive root without entries lists nothing at all, not even ".".
        DWORD attributes;
        if (error == ERROR_FILE_NOT_FOUND && followed_attributes(path, attributes) &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return entries;
        }
        fail("list folder", path, error);
    }
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") entries.push_back({detail::narrow(name), data.dwFileAttributes});
    } while (::FindNextFileW(find, &data));
    // Read before FindClose, which may replace it. ERROR_NO_MORE_FILES is the normal end; any
    // other code means that the listing is incomplete, and a partial list is not returned.
    const DWORD error = ::GetLastError();
    ::FindClose(find);
    if (error != ERROR_NO_MORE_FILES) fail("list folder", path, error);
    return entries;
}

// The folder that holds an absolute path, and the path's last name.
struct Split {
    std::string folder;
    std::wstring name;
};

Split split_last(const std::string& path) {
    const std::string absolute = absolute_verbatim(path);
    const std::string folder = parent_path(absolute);
    if (folder.empty()) fail("a root folder is not removed", absolute, ERROR_ACCESS_DENIED);
    std::size_t start = folder.size();
    if (start < absolute.size() && absolute[start] == '\\') ++start;
    return {folder, detail::widen(absolute.substr(start))};
}

// Both calls act on the link and leave its target alone. The folder attribute picks the call: a
// junction or directory link needs RemoveDirectoryW, a file link DeleteFileW.
void remove_reparse_point(const std::string& path, DWORD attributes) {
    const std::wstring wide = long_path(path);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!::RemoveDirectoryW(wide.c_str())) fail("remove link", path);
    } else if (!::DeleteFileW(wide.c_str())) {
        fail("remove link", path);
    }
}

// The name that GetFinalPathNameByHandleW gives the open entry in this form;
// nothing, with the system's error code, when it gives none.
std::optional<std::wstring> name_by_handle(HANDLE handle, DWORD volume_form, DWORD& error) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                    FILE_NAME_NORMALIZED | volume_form);
        if (n == 0) {
            error = ::GetLastError();
            return std::nullopt;
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(n + 1);
    }
}

// The final path of what `path` leads to, links and junctions resolved, in the
// user's form ("C:\...", no "\\?\"). Nothing, with `error` set, when it cannot
// be opened (a missing entry among others). An entry that opens but whose DOS
// name the file system cannot give (RAM disks and user-mode file systems answer
// ERROR_INVALID_FUNCTION) is named through its volume's mount path, or else as
// written; `error` then holds the failed query's code.
std::optional<detail::FinalPath> final_path(const std::string& path, DWORD& error) {
    Handle handle(open_metadata(path, true));
    if (!handle.valid()) {
        error = ::GetLastError();
        return std::nullopt;
    }
    detail::FinalPathAnswers answers;
    if (const auto dos = name_by_handle(handle.get(), VOLUME_NAME_DOS, error)) {
        answers.dos_name = detail::narrow(detail::strip_long_prefix(*dos));
        return detail::choose_final_path(answers);
    }
    DWORD guid_error = ERROR_SUCCESS;
    if (const auto guid = name_by_handle(handle.get(), VOLUME_NAME_GUID, guid_error)) {
        answers.guid_name = detail::narrow(*guid);
        if (const auto split = detail::split_volume_guid_path(*answers.guid_name)) {
            for (const std::wstring& mount : detail::volume_mount_paths(detail::widen(split->volume))) {
                answers.mount_paths.push_back(detail::narrow(mount));
            }
        }
    }
    answers.as_written = make_absolute(path);
    return detail::choose_final_path(answers);
}

struct Times {
    FILETIME access;
    FILETIME write;
};

Times read_times(const std::string& path) {
    Handle handle(open_metadata(path, true));
    if (!handle.valid()) fail("open", path);
    FILETIME creation;
    Times times;
    if (!::GetFileTime(handle.get(), &creation, &times.access, &times.write)) fail("read times", path);
    return times;
}

void write_times(const std::string& path, const Times& times) {
    // A link there is not followed: the times are the new entry's own.
    Handle handle(open_metadata(path, false, FILE_WRITE_ATTRIBUTES));
    if (!handle.valid()) fail("set times", path);
    if (!::SetFileTime(handle.get(), nullptr, &times.access, &times.write)) fail("set times", path);
}

void write_bytes(const std::string& path, std::string_view bytes, DWORD disposition = CREATE_ALWAYS) {
    Handle file(::CreateFileW(long_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) fail(disposition == CREATE_NEW ? "create new file" : "open for writing", path);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        DWORD n = 0;
        if (!::WriteFile(file.get(), bytes.data() + written, chunk, &n, nullptr)) fail("write", path);
        written += n;
    }
    if (!file.close()) fail("close", path);
}

}  // namespace

std::vector<std::string> list_dir(const std::string& path) {
    std::vector<std::string> names;
    for (Entry& entry : list_entries(path)) names.push_back(std::move(entry.name));
    return names;
}

std::vector<DirEntry> list_dir_entries(const std::string& path) {
    std::vector<DirEntry> entries;
    for (Entry& entry : list_entries(path)) {
        // A reparse point's kind is its target's; a device is neither.
        EntryKind kind = EntryKind::unknown;
        if (!(entry.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))) {
            kind = entry.attributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::folder : EntryKind::file;
        }
        entries.push_back({std::move(entry.name), kind});
    }
    return entries;
}

bool exists(const std::string& path) {
    DWORD attributes;
    return followed_attributes(path, attributes);
}

bool entry_exists(const std::string& path) { return own_attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool is_regular_file(const std::string& path) {
    DWORD attributes;
    return followed_attributes(path, attributes) && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool is_directory(const std::string& path) {
    DWORD attributes;
    return followed_attributes(path, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_link(const std::string& path) {
    if (!is_reparse_point(own_attributes(path))) return false;
    // The listing of the entry itself carries its reparse tag.
    WIN32_FIND_DATAW data;
    HANDLE find =
        ::FindFirstFileExW(long_path(path).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return false;
    ::FindClose(find);
    return is_link_entry(data.dwFileAttributes, data.dwReserved0);
}

bool has_directory_attribute(const std::string& path) {
    const DWORD attributes = own_attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FileIdentity file_identity(const std::string& path) {
    Handle handle(open_metadata(path, true));
    FileIdentity identity;
    if (!handle.valid() || !handle_identity(handle.get(), identity)) fail("file identity", path);
    return identity;
}

std::optional<FileIdentity> find_file_identity(const std::string& path) {
    Handle handle(open_metadata(path, true));
    FileIdentity identity;
    if (!handle.valid() || !handle_identity(handle.get(), identity)) return std::nullopt;
    return identity;
}

EntryStatus entry_status(const std::string& path) {
    Handle handle(open_metadata(path, false));
    if (!handle.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) return {};
        fail("read entry", path, error);
    }
    OwnInfo info;
    BY_HANDLE_FILE_INFORMATION by_handle;
    EntryStatus status;
    if (!own_info(handle.get(), info) || !::GetFileInformationByHandle(handle.get(), &by_handle) ||
        !handle_identity(handle.get(), status.identity)) {
        fail("read entry", path);
    }
    status.link_count = by_handle.nNumberOfLinks;
    status.kind = is_link_entry(info.attributes, info.tag)     ? OwnKind::link
                  : info.attributes & FILE_ATTRIBUTE_DIRECTORY ? OwnKind::folder
                  : info.attributes & FILE_ATTRIBUTE_DEVICE    ? OwnKind::other
                                                               : OwnKind::file;
    return status;
}

std::uint64_t link_count(const std::string& path) {
    Handle handle(open_metadata(path, false));
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info)) fail("link count", path);
    return info.nNumberOfLinks;
}

void create_directories(const std::string& path) {
    if (is_directory(path)) return;
    // Parents first, from the nearest existing folder down; a root (drive or
    // share) is never created.
    const std::string absolute = absolute_verbatim(path);
    const auto last = absolute.find_last_of('\\');
    if (last != std::string::npos) {
        const std::string parent = absolute.substr(0, last);
        const bool root = parent.size() <= 2 || parent.back() == ':' || parent.find('\\', 2) == std::string::npos;
        if (!root) create_directories(parent);
    }
    if (!::CreateDirectoryW(long_path(absolute).c_str(), nullptr)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS || !is_directory(absolute)) fail("create folder", path, error);
    }
}

std::string read_file(const std::string& path) {
    Handle file(::CreateFileW(long_path(path).c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) fail("open", path);
    std::string content;
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) fail("read", path);
        if (n == 0) break;
        content.append(buffer, n);
    }
    return content;
}

void write_file(const std::string& path, std::string_view bytes) { write_bytes(path, bytes); }

void create_new_file(const std::string& path, std::string_view bytes) { write_bytes(path, bytes, CREATE_NEW); }

namespace {

std::string with_crlf(std::string_view text) {
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

}  // namespace

void write_text_file(const std::string& path, std::string_view text) { write_bytes(path, with_crlf(text)); }

void replace_text_file(const std::string& path, std::string_view text) {
    std::random_device seed;
    std::string temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = path + ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(seed() % 1000000);
        try {
            write_bytes(temporary, with_crlf(text), CREATE_NEW);
            break;
        } catch (const FsError&) {
            const DWORD error = ::GetLastError();
            if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 16) throw;
        }
    }
    // The new file takes the name; the old entry (maybe another name of some
    // file, or a link) is replaced, never written through.
    if (!::MoveFileExW(long_path(temporary).c_str(), long_path(path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(long_path(temporary).c_str());
        fail2("replace", temporary, path, error);
    }
}

void remove_file(const std::string& path) {
    const DWORD attributes = own_attributes(path);
    // A link to a folder carries the folder attribute and goes with RemoveDirectoryW.
    if (is_reparse_point(attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (!::RemoveDirectoryW(long_path(path).c_str())) fail("remove file", path);
        return;
    }
    if (!::DeleteFileW(long_path(path).c_str())) fail("remove file", path);
}

void remove_empty_dir_or_link(const std::string& path) {
    const DWORD attributes = own_attributes(path);
    if (is_reparse_point(attributes)) {
        remove_reparse_point(path, attributes);
        return;
    }
    if (!::RemoveDirectoryW(long_path(path).c_str())) fail("remove folder", path);
}

void remove_entry(const std::string& path) {
    const Split split = split_last(path);
    // The folder around the entry, opened relative to its own parent without
    // following a reparse point: a Thin VaM swapped for a junction must not
    // lead the removal away.
    const Split around = split_last(split.folder);
    Handle above(open_folder_by_path(around.folder));
    if (!above.valid()) fail("open the folder above", around.folder);
    DWORD error = ERROR_SUCCESS;
    Handle parent(
        open_relative(above.get(), around.name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES, error));
    if (!parent.valid()) fail("open the folder around it", split.folder, error);
    OwnInfo parent_info;
    if (!own_info(parent.get(), parent_info)) fail("read attributes", split.folder);
    if (!is_real_folder(parent_info)) fail("the folder around it is a link", split.folder, ERROR_DIRECTORY);

    Handle entry(open_relative(parent.get(), split.name, DELETE | FILE_READ_ATTRIBUTES, error));
    if (!entry.valid()) fail("remove", path, error);
    OwnInfo info;
    if (!own_info(entry.get(), info)) fail("read attributes", path);
    // A real folder goes only when empty; the system refuses it otherwise.
    if (!delete_on_close(entry.get(), error)) {
        fail(is_real_folder(info)                       ? "remove folder"
             : is_link_entry(info.attributes, info.tag) ? "remove link"
                                                        : "remove file",
             path, error);
    }
    if (!entry.close()) fail("remove", path);
}

void hard_link(const std::string& existing, const std::string& new_path) {
    // CreateHardLinkW names the link itself; a symbolic link at `existing` is
    // followed first, so the new name belongs to the file it leads to.
    std::wstring source = long_path(existing);
    if (is_reparse_point(own_attributes(existing))) {
        DWORD error = ERROR_SUCCESS;
        const auto resolved = final_path(existing, error);
        // The path as written would name the link itself again.
        if (!resolved || resolved->source == detail::FinalPathSource::as_written) {
            fail2("hard link", existing, new_path, error);
        }
        source = long_path(resolved->path);
    }
    if (!::CreateHardLinkW(long_path(new_path).c_str(), source.c_str(), nullptr)) {
        fail2("hard link", existing, new_path);
    }
}

void copy_file_keep_times(const std::string& src, const std::string& dst) {
    BY_HANDLE_FILE_INFORMATION source;
    {
        Handle handle(open_metadata(src, true));
        if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &source)) fail("open", src);
    }
    if (source.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) fail("copy file", src, ERROR_ACCESS_DENIED);
    if (source.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
        fail("copy file: not a regular file", src, ERROR_INVALID_FUNCTION);
    // CopyFileExW keeps the time of the last write; the access time is set
    // after it, as the POSIX backend keeps both. Only a new file: an existing
    // name there may be another name of a file of the main installation (two
    // names that differ only in letter case, carried into a folder that does
    // not tell them apart), and copying over it would change that file.
    const Times times{source.ftLastAccessTime, source.ftLastWriteTime};
    if (!::CopyFileExW(long_path(src).c_str(), long_path(dst).c_str(), nullptr, nullptr, nullptr,
                       COPY_FILE_FAIL_IF_EXISTS)) {
        fail2("copy", src, dst);
    }
    write_times(dst, times);
}

void create_directory(const std::string& path) {
    if (!::CreateDirectoryW(long_path(path).c_str(), nullptr)) fail("create folder", path);
}

EntryTimes entry_times(const std::string& path) {
    const Times times = read_times(path);
    const auto count = [](const FILETIME& t) {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return EntryTimes{count(times.access), count(times.write)};
}

void set_entry_times(const std::string& path, const EntryTimes& times) {
    const auto filetime = [](std::int64_t count) {
        const auto bits = static_cast<std::uint64_t>(count);
        return FILETIME{static_cast<DWORD>(bits & 0xffffffffu), static_cast<DWORD>(bits >> 32)};
    };
    write_times(path, Times{filetime(times.access), filetime(times.modification)});
}

void make_junction(const std::string& target, const std::string& link) {
    const std::wstring absolute = detail::strip_long_prefix(detail::widen(absolute_verbatim(target)));
    // A junction leads only to a folder of a local volume; the system would
    // take the data for a share and make a junction that leads nowhere.
    const std::string shown_target = detail::narrow(absolute);
    const WindowsRoot root = windows_root(shown_target);
    const bool remote_drive = root.root.size() >= 2 && root.root[1] == ':' &&
                              ::GetDriveTypeW(detail::widen(root.root.substr(0, 2) + "\\").c_str()) == DRIVE_REMOTE;
    if (junction_target_is_remote(shown_target, remote_drive)) {
        fail2("junction: its target is on a network share", link, target, ERROR_NOT_SUPPORTED);
    }
    // Built before the folder is made, so a target too long leaves nothing behind.
    std::vector<unsigned char> data;
    try {
        data = junction_reparse_data(std::u16string(absolute.begin(), absolute.end()));
    } catch (const ReparseDataError& error) {
        fail2(std::string("junction: ") + error.what(), link, target, ERROR_FILENAME_EXCED_RANGE);
    }

    if (!::CreateDirectoryW(long_path(link).c_str(), nullptr)) fail2("junction", link, target);

    DWORD error = ERROR_SUCCESS;
    const char* step = "junction: open the new folder";
    {
        Handle folder(::CreateFileW(long_path(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        DWORD returned = 0;
        if (!folder.valid()) {
            error = ::GetLastError();
        } else if (!::DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, data.data(),
                                      static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr)) {
            error = ::GetLastError();
            step = "junction: FSCTL_SET_REPARSE_POINT";
        }
    }
    if (error != ERROR_SUCCESS) {
        // Leave no empty folder behind where the junction should have been.
        ::RemoveDirectoryW(long_path(link).c_str());
        fail2(step, link, detail::narrow(absolute), error);
    }
}

std::string resolve_links(const std::string& path) {
    const std::string absolute = make_absolute(path);
    // Walk up to the longest leading part that exists, resolve it, and put the
    // part that does not exist yet back behind it.
    std::string head = absolute;
    std::string tail;
    for (;;) {
        DWORD error = ERROR_SUCCESS;
        // Only an entry that cannot be opened for being missing sends the walk
        // up; one that opens is there, whatever its name query answers.
        if (const auto resolved = final_path(head, error)) {
            return tail.empty() ? resolved->path : join(resolved->path, tail, '\\');
        }
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) fail("resolve links", head, error);
        const std::size_t root = detail::root_length(head);
        const std::size_t slash = head.find_last_of('\\');
        if (head.size() <= root || slash == std::string::npos || slash + 1 < root) {
            fail("resolve links", absolute, error);
        }
        const std::string name = head.substr(slash + 1);
        tail = tail.empty() ? name : join(name, tail, '\\');
        head = head.substr(0, std::max(slash, root));
        while (head.size() > root && head.back() == '\\') head.pop_back();
    }
}

RunLock::RunLock(const std::string& path) : handle_(0) {
    // Named after the final form of the path (a share, a substituted drive or
    // a link lead to the same name), without regard to letter case.
    std::wstring key = detail::widen(resolve_links(path));
    if (!key.empty()) ::CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (const wchar_t c : key) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211ull;
    }
    wchar_t digits[17];
    for (int i = 15; i >= 0; --i, hash >>= 4) digits[i] = L"0123456789abcdef"[hash & 0xf];
    digits[16] = L'\0';
    const std::wstring name = std::wstring(L"Local\\VaM_Palimor_thin_") + digits;
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex) fail("lock the Thin VaM", path);
    const DWORD waited = ::WaitForSingleObject(mutex, 0);
    // An abandoned mutex belonged to a run that ended without letting go: ours now.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        ::CloseHandle(mutex);
        throw FsError("Another run is changing the Thin VaM '" + make_absolute(path) +
                      "' now; nothing was changed. Try again when it has finished.");
    }
    handle_ = reinterpret_cast<long long>(mutex);
}

RunLock::~RunLock() {
    HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
    if (!mutex) return;
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
}

bool is_same_or_inside(const std::string& path, const std::string& folder) {
    // Names are compared as NTFS does, without regard to letter case.
    const std::wstring p = detail::widen(path);
    const std::wstring f = detail::widen(folder);
    // An empty folder name would otherwise match as a prefix of any path; the size test also keeps
    // the comparison below within `p`.
    if (f.empty() || p.size() < f.size()) return false;
    if (::CompareStringOrdinal(p.data(), static_cast<int>(f.size()), f.data(), static_cast<int>(f.size()), TRUE) !=
        CSTR_EQUAL) {
        return false;
    }
    if (p.size() == f.size()) return true;
    // The match must end at a separator: "C:\ab" starts with "C:\a" but goes on with "b", so it is
    // not inside; "C:\" ends in the separator itself, so "C:\x" is.
    return f.back() == L'\\' || p[f.size()] == L'\\';
}

}  // namespace platform
