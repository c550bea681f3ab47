// Windows backend of the path facility: the current folder and full-path
// resolution come from the system.
#include "platform/detail/windows.hpp"

#include <string>

#include "platform/fs.hpp"
#include "platform/paths.hpp"

namespace platform {

std::string current_directory() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) {
            const DWORD error = ::GetLastError();
            throw FsError("[WinError " + std::to_string(error) + "] " + detail::error_text(error) +
                          " (current folder)");
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            return detail::narrow(buffer);
        }
        buffer.resize(n);
    }
}

std::string make_absolute(std::string_view path) {
    // GetFullPathNameW resolves "." and "..", turns "/" into "\" and keeps
    // the drive root as the parent of itself; only a trailing backslash
    // outside the root is left to remove.
    std::wstring wide = detail::widen(path);
    if (wide.empty()) wide = L".";
    DWORD error = ERROR_SUCCESS;
    std::string full = detail::narrow(detail::full_path(wide, &error));
    if (error != ERROR_SUCCESS) {
        throw FsError("[WinError " + std::to_string(error) + "] " + detail::error_text(error) + ": '" +
                      std::string(path) + "' (full path)");
    }
    const std::size_t root = detail::root_length(full);
    while (full.size() > root && full.back() == '\\') full.pop_back();
    return full;
}

std::string parent_path(std::string_view absolute) {
    const std::size_t root = detail::root_length(absolute);
    if (absolute.size() <= root) return {};
    std::size_t slash = absolute.find_last_of('\\');
    if (slash == std::string_view::npos || slash < root) slash = root;
    std::string parent(absolute.substr(0, std::max(slash, root)));
    return parent.empty() ? std::string() : parent;
}

}  // namespace platform
