// Path text rules. A path is a UTF-8 string in the platform's own form:
// backslashes and drive letters on Windows, slashes on POSIX. Everything here
// is text work except current_directory() and make_absolute(), which ask the
// operating system for the current folder.
#pragma once

#include <string>
#include <string_view>

namespace platform {

#ifdef _WIN32
inline constexpr char sep = '\\';
#else
inline constexpr char sep = '/';
#endif

// Appends `part` to `base` with exactly one separator between them; no second
// separator when `base` already ends in one; an empty `base` gives `part`.
std::string join(std::string_view base, std::string_view part, char separator = sep);

template <typename... Rest>
std::string join(std::string_view base, std::string_view part, std::string_view next, Rest... rest) {
    return join(join(base, part), next, rest...);
}

// Text normalisation: forward slashes (and on Windows the separator) become
// `separator`, the root is kept as it is (on Windows the two separators of a
// share and the system's long and device forms too), other runs of separators
// collapse, "." parts go, ".." removes the part
// before it (dropped right after the root), no trailing separator except at a
// root, letter case kept, an empty result becomes ".".
std::string normalise(std::string_view path, char separator = sep);

// The root of a Windows path that normalising keeps and ".." cannot climb
// above, its separators made backslashes, and how much of `path` it takes.
// Roots are a drive (C:\ or C:), a leading separator, a share
// (\\server\share\), and the system's own forms (\\?\C:\,
// \\?\UNC\server\share\, \\?\Volume{...}\, \\.\device\). A relative path has
// none.
struct WindowsRoot {
    std::string root;
    std::size_t length = 0;
};
WindowsRoot windows_root(std::string_view path);

// The process's current folder.
std::string current_directory();

// The folder above an absolute, normalised path, by its text; empty at a root
// ("/", C:\, \\server\share\).
std::string parent_path(std::string_view absolute);

// Resolved against the current folder and normalised as the platform's own
// full-path resolution does it (GetFullPathNameW semantics on Windows).
std::string make_absolute(std::string_view path);

}  // namespace platform
