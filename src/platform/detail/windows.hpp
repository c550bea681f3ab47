// Helpers shared by the Windows backends: UTF-8 <-> UTF-16 at the boundary,
// long paths, handles and the system's error texts. Internal to the platform
// layer.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace platform::detail {

// Text that is not valid UTF-8 (or UTF-16) is converted with replacement
// characters rather than refused: a name the program cannot spell still has
// to reach the error message.
inline std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

// Appends the UTF-8 form of `wide` to `utf8`, as narrow() makes it.
inline void append_narrowed(std::string& utf8, std::wstring_view wide) {
    if (wide.empty()) return;
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    const std::size_t at = utf8.size();
    utf8.resize(at + static_cast<std::size_t>(size));
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data() + at, size, nullptr,
                          nullptr);
}

inline std::string narrow(std::wstring_view wide) {
    std::string utf8;
    append_narrowed(utf8, wide);
    return utf8;
}

// The system's description of an error code, without the trailing line break.
inline std::string error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length && buffer) text = narrow(std::wstring_view(buffer, length));
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text.empty()) text = "Unknown error";
    return text;
}

// GetFullPathNameW of a wide path: relative paths resolved against the
// current folder, "/" made "\", "." and ".." resolved. On failure the path
// comes back unchanged and `error` (when given) holds the system's code.
inline std::wstring full_path(const std::wstring& path, DWORD* error = nullptr) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0) {
            if (error) *error = ::GetLastError();
            return path;
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(n);
    }
}

// Whether a path is absolute and already in the form that the system's
// full-path rules give (a drive or a share, backslashes only, no empty, "."
// or ".." part), but for the dots and blanks at the end of its names, which
// those rules would trim: "x." would become "x". Such a path, joined from a
// folder and a name as listed, goes to the system as it stands.
inline bool is_final_absolute(std::wstring_view path) {
    std::size_t pos = 0;
    const bool drive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\' &&
                       ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    const bool share = path.size() > 2 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\' && path[2] != L'?' &&
                       path[2] != L'.';
    if (drive) {
        pos = 3;
    } else if (share) {
        pos = 2;
    } else {
        return false;
    }
    if (path.find(L'/') != std::wstring_view::npos) return false;
    while (pos < path.size()) {
        std::size_t end = path.find(L'\\', pos);
        if (end == std::wstring_view::npos) end = path.size();
        const std::wstring_view part = path.substr(pos, end - pos);
        if (part.empty() || part == L"." || part == L"..") return end == path.size() && part.empty();
        pos = end + 1;
    }
    return true;
}

// The path as the file API takes it: always with the "\\?\" prefix, which
// lifts the 260-character limit and keeps names as they are. A path already
// final (is_final_absolute) is prefixed as it stands, so names listed from a
// folder and ending in a dot or a blank are not trimmed; any other path is
// made absolute by the system's full-path rules first.
inline std::wstring long_path(std::string_view path) {
    std::wstring wide = widen(path);
    if (wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) return wide;
    const std::wstring full = is_final_absolute(wide) ? wide : full_path(wide);
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
    return wide;
}

// The user-facing form of a path that the system handed back with "\\?\".
inline std::wstring strip_long_prefix(std::wstring path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

// Length of the part of a full path that ".." cannot climb above and that
// keeps its trailing backslash: "C:\", "\\server\share\", "\\?\C:\".
inline std::size_t root_length(std::string_view path) {
    std::size_t start = 0;
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) {
        start = 8;
    } else if (path.rfind("\\\\?\\", 0) == 0 || path.rfind("\\\\.\\", 0) == 0) {
        start = 4;
    } else if (path.rfind("\\\\", 0) == 0) {
        start = 2;
    }
    const bool unc = start == 2 || start == 8;
    if (!unc) {
        if (path.size() >= start + 2 && path[start + 1] == ':') {
            return path.size() > start + 2 && path[start + 2] == '\\' ? start + 3 : start + 2;
        }
        return path.empty() || path[0] != '\\' ? 0 : 1;
    }
    // Server, then share.
    std::size_t pos = path.find('\\', start);
    if (pos == std::string_view::npos) return path.size();
    pos = path.find('\\', pos + 1);
    return pos == std::string_view::npos ? path.size() : pos + 1;
}

class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() {
        if (valid()) ::CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // Closes now and reports whether that worked.
    bool close() {
        const bool ok = !valid() || ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE handle_;
};

}  // namespace platform::detail
