// Windows backend of the file-system facility. Every path goes to the system
// as UTF-16 with the "\\?\" prefix where it is long. Links and junctions are
// reparse points: the removals never open anything through one, because the
// folder behind a junction is the main installation's.
#include "platform/detail/windows.hpp"

#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/reparse_data.hpp"

namespace platform {

using detail::Handle;
using detail::long_path;

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, DWORD error = ::GetLastError()) {
    throw FsError("[WinError " + std::to_string(error) + "] " + detail::error_text(error) + ": '" + path + "'" +
                  (what.empty() ? "" : " (" + what + ")"));
}

[[noreturn]] void fail2(const std::string& what, const std::string& a, const std::string& b,
                        DWORD error = ::GetLastError()) {
    throw FsError("[WinError " + std::to_string(error) + "] " + detail::error_text(error) + ": '" + a + "' -> '" +
                  b + "' (" + what + ")");
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle for reading metadata; `follow` false opens a reparse point itself.
HANDLE open_metadata(const std::string& path, bool follow, DWORD access = FILE_READ_ATTRIBUTES) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return ::CreateFileW(long_path(path).c_str(), access, share_all, nullptr, OPEN_EXISTING, flags, nullptr);
}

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
    const DWORD error = ::GetLastError();
    ::FindClose(find);
    if (error != ERROR_NO_MORE_FILES) fail("list folder", path, error);
    return entries;
}

void remove_reparse_point(const std::string& path, DWORD attributes) {
    const std::wstring wide = long_path(path);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!::RemoveDirectoryW(wide.c_str())) fail("remove link", path);
    } else if (!::DeleteFileW(wide.c_str())) {
        fail("remove link", path);
    }
}

void remove_tree_inside(const std::string& path) {
    for (const Entry& entry : list_entries(path)) {
        const std::string child = join(path, entry.name, '\\');
        if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            remove_reparse_point(child, entry.attributes);
        } else if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            remove_tree_inside(child);
            if (!::RemoveDirectoryW(long_path(child).c_str())) fail("remove folder", child);
        } else if (!::DeleteFileW(long_path(child).c_str())) {
            fail("remove", child);
        }
    }
}

// The final path of what `path` leads to, links and junctions resolved, as
// the system gives it ("\\?\C:\..."); empty with `error` set on failure.
std::wstring final_path(const std::string& path, DWORD& error) {
    Handle handle(open_metadata(path, true));
    if (!handle.valid()) {
        error = ::GetLastError();
        return {};
    }
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) {
            error = ::GetLastError();
            return {};
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(n + 1);
    }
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
    Handle handle(open_metadata(path, true, FILE_WRITE_ATTRIBUTES));
    if (!handle.valid()) fail("set times", path);
    if (!::SetFileTime(handle.get(), nullptr, &times.access, &times.write)) fail("set times", path);
}

void write_bytes(const std::string& path, std::string_view bytes) {
    Handle file(::CreateFileW(long_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) fail("open for writing", path);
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
    return followed_attributes(path, attributes) &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool is_directory(const std::string& path) {
    DWORD attributes;
    return followed_attributes(path, attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_link(const std::string& path) {
    if (!is_reparse_point(own_attributes(path))) return false;
    // The listing of the entry itself carries its reparse tag.
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW(long_path(path).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, 0);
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
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info)) fail("file identity", path);
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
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
    const std::string absolute = make_absolute(path);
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

void write_text_file(const std::string& path, std::string_view text) {
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    write_bytes(path, crlf);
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

void remove_tree(const std::string& path) {
    const DWORD attributes = own_attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) fail("remove tree", path);
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        fail("cannot call remove_tree on a link or junction", path, ERROR_DIRECTORY);
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) fail("remove tree", path, ERROR_DIRECTORY);
    remove_tree_inside(path);
    if (!::RemoveDirectoryW(long_path(path).c_str())) fail("remove folder", path);
}

void hard_link(const std::string& existing, const std::string& new_path) {
    // CreateHardLinkW names the link itself; a symbolic link at `existing` is
    // followed first, so the new name belongs to the file it leads to.
    std::wstring source = long_path(existing);
    if (is_reparse_point(own_attributes(existing))) {
        DWORD error = ERROR_SUCCESS;
        source = final_path(existing, error);
        if (source.empty()) fail2("hard link", existing, new_path, error);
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
    if (source.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) fail("copy file: not a regular file", src, ERROR_INVALID_FUNCTION);
    {
        // Copying onto another name of the same file would empty the source.
        Handle handle(open_metadata(dst, true));
        BY_HANDLE_FILE_INFORMATION target;
        if (handle.valid() && ::GetFileInformationByHandle(handle.get(), &target) &&
            target.dwVolumeSerialNumber == source.dwVolumeSerialNumber &&
            target.nFileIndexHigh == source.nFileIndexHigh && target.nFileIndexLow == source.nFileIndexLow) {
            fail("copy file: source and destination are the same file", dst, ERROR_ALREADY_EXISTS);
        }
    }
    // CopyFileExW keeps the time of the last write; the access time is set
    // after it, as the POSIX backend keeps both.
    const Times times{source.ftLastAccessTime, source.ftLastWriteTime};
    if (!::CopyFileExW(long_path(src).c_str(), long_path(dst).c_str(), nullptr, nullptr, nullptr, 0)) {
        fail2("copy", src, dst);
    }
    write_times(dst, times);
}

void copy_tree(const std::string& src, const std::string& dst) {
    const Times times = read_times(src);
    if (!::CreateDirectoryW(long_path(dst).c_str(), nullptr)) fail("create folder", dst);
    for (const std::string& name : list_dir(src)) {
        const std::string from = join(src, name, '\\');
        const std::string to = join(dst, name, '\\');
        if (is_directory(from)) {
            copy_tree(from, to);
        } else {
            copy_file_keep_times(from, to);
        }
    }
    write_times(dst, times);
}

void make_junction(const std::string& target, const std::string& link) {
    const std::wstring absolute = detail::strip_long_prefix(detail::widen(make_absolute(target)));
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
        const std::wstring resolved = final_path(head, error);
        if (!resolved.empty()) {
            const std::string base = detail::narrow(detail::strip_long_prefix(resolved));
            return tail.empty() ? base : join(base, tail, '\\');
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

bool is_same_or_inside(const std::string& path, const std::string& folder) {
    // Names are compared as NTFS does, without regard to letter case.
    const std::wstring p = detail::widen(path);
    const std::wstring f = detail::widen(folder);
    if (f.empty() || p.size() < f.size()) return false;
    if (::CompareStringOrdinal(p.data(), static_cast<int>(f.size()), f.data(), static_cast<int>(f.size()), TRUE) !=
        CSTR_EQUAL) {
        return false;
    }
    if (p.size() == f.size()) return true;
    return f.back() == L'\\' || p[f.size()] == L'\\';
}

}  // namespace platform
