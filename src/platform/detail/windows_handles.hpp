// Handles for the Windows backends of the file system and the folder walk:
// entries opened relative to their folder's handle, listed from it, examined
// and deleted through their own handles. Internal to the platform layer.
#pragma once

#include "platform/detail/windows.hpp"

#include <winternl.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/reparse_data.hpp"

namespace platform::detail::handles {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct OwnInfo {
    DWORD attributes = 0;
    DWORD tag = 0;
};

// The attributes and reparse tag of the entry a handle holds.
inline bool own_info(HANDLE handle, OwnInfo& info) {
    FILE_ATTRIBUTE_TAG_INFO tag_info;
    if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag_info, sizeof tag_info)) {
        info.attributes = tag_info.FileAttributes;
        info.tag = tag_info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ? tag_info.ReparseTag : 0;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION by_handle;
    if (!::GetFileInformationByHandle(handle, &by_handle)) return false;
    info.attributes = by_handle.dwFileAttributes;
    // Without the tag a reparse point is taken for a link: never entered.
    info.tag = by_handle.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ? IO_REPARSE_TAG_SYMLINK : 0;
    return true;
}

inline bool is_real_folder(const OwnInfo& info) {
    return (info.attributes & FILE_ATTRIBUTE_DIRECTORY) && !is_link_entry(info.attributes, info.tag);
}

// The volume's serial number and the file's 128-bit id (unique on ReFS too,
// where the 64-bit index of the older call is not), or that older call where
// the file system does not give the 128-bit form.
inline bool handle_identity(HANDLE handle, FileIdentity& identity) {
    WindowsFileIds ids;
    FILE_ID_INFO info;
    if (::GetFileInformationByHandleEx(handle, FileIdInfo, &info, sizeof info)) {
        ids.has_id_info = true;
        ids.volume_serial = info.VolumeSerialNumber;
        std::memcpy(ids.file_id.data(), info.FileId.Identifier, ids.file_id.size());
    } else {
        BY_HANDLE_FILE_INFORMATION by_handle;
        if (!::GetFileInformationByHandle(handle, &by_handle)) return false;
        ids.volume_serial_32 = by_handle.dwVolumeSerialNumber;
        ids.index_high = by_handle.nFileIndexHigh;
        ids.index_low = by_handle.nFileIndexLow;
    }
    identity = windows_file_identity(ids);
    return true;
}

// Opens `name` inside the folder open at `folder`, relative to that handle
// (no path is looked up again), and unless `follow` never through a reparse
// point: a link is opened itself. INVALID_HANDLE_VALUE with `error` set on
// failure.
inline HANDLE open_relative(HANDLE folder, const std::wstring& name, ACCESS_MASK access, DWORD& error,
                            bool follow = false) {
    UNICODE_STRING object_name;
    object_name.Buffer = const_cast<PWSTR>(name.c_str());
    object_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    object_name.MaximumLength = object_name.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &object_name, 0, folder, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE handle = nullptr;
    constexpr ULONG kOpen = 1;  // FILE_OPEN: only an existing entry
    constexpr ULONG kOpenForBackupIntent = 0x00004000;
    const NTSTATUS status = ::NtCreateFile(
        &handle, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, share_all, kOpen,
        (follow ? 0 : FILE_OPEN_REPARSE_POINT) | FILE_SYNCHRONOUS_IO_NONALERT | kOpenForBackupIntent, nullptr, 0);
    if (status < 0) {
        error = ::RtlNtStatusToDosError(status);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// Marks the entry a handle holds for deletion: it goes when the handle is
// closed. The POSIX form takes the name away at once (Windows 10 and later);
// the classic one is the fallback.
inline bool delete_on_close(HANDLE handle, DWORD& error) {
    struct {
        DWORD Flags;
    } posix_delete = {0x1 | 0x2};  // FILE_DISPOSITION_FLAG_DELETE | _POSIX_SEMANTICS
    // FileDispositionInfoEx, which MinGW declares for newer targets only.
    constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
    if (::SetFileInformationByHandle(handle, kDispositionInfoEx, &posix_delete, sizeof posix_delete)) {
        return true;
    }
    FILE_DISPOSITION_INFO classic = {TRUE};
    if (::SetFileInformationByHandle(handle, FileDispositionInfo, &classic, sizeof classic)) return true;
    error = ::GetLastError();
    return false;
}

struct WideEntry {
    std::wstring name;
    DWORD attributes;
    DWORD tag;
};

// The entries of the folder open at `folder`, listed from that handle.
// Empty, with `error` set, when it cannot be listed.
inline std::vector<WideEntry> list_open_folder(HANDLE folder, DWORD& error) {
    std::vector<WideEntry> entries;
    std::vector<unsigned char> buffer(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS query = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!::GetFileInformationByHandleEx(folder, query, buffer.data(), static_cast<DWORD>(buffer.size()))) {
            const DWORD failure = ::GetLastError();
            if (failure == ERROR_NO_MORE_FILES) break;
            error = failure;
            return {};
        }
        query = FileIdBothDirectoryInfo;
        std::size_t offset = 0;
        for (;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
            std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                // For a reparse point the EA size field holds its tag.
                const DWORD tag = info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ? info->EaSize : 0;
                entries.push_back({std::move(name), info->FileAttributes, tag});
            }
            if (info->NextEntryOffset == 0) break;
            offset += info->NextEntryOffset;
        }
    }
    return entries;
}

// The folder at `path`, opened for listing and for relative opens; links on
// the way to it are followed, as for any path the user gives.
inline HANDLE open_folder_by_path(const std::string& path) {
    return ::CreateFileW(detail::long_path(path).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE, share_all,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace platform::detail::handles
