#include "platform/paths.hpp"

#include <vector>

namespace platform {

std::string join(std::string_view base, std::string_view part, char separator) {
    if (base.empty()) return std::string(part);
    std::string joined(base);
    if (joined.back() != separator) joined += separator;
    joined += part;
    return joined;
}

namespace {

bool is_windows_sep(char c) { return c == '\\' || c == '/'; }

// The end of the path component that starts at `pos`.
std::size_t component_end(std::string_view path, std::size_t pos) {
    while (pos < path.size() && !is_windows_sep(path[pos])) ++pos;
    return pos;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

WindowsRoot windows_root(std::string_view path) {
    // "\\?\" and "\\.\": the system's own forms, then a drive, "UNC\server\share"
    // or a volume or device name.
    if (path.size() >= 4 && path[0] == '\\' && path[1] == '\\' && (path[2] == '?' || path[2] == '.') &&
        path[3] == '\\') {
        std::string root(path.substr(0, 4));
        std::size_t pos = 4;
        std::size_t end = component_end(path, pos);
        int components = 1;
        if (equals_ignoring_case(path.substr(pos, end - pos), "UNC")) components = 3;
        for (int i = 0; i < components && pos < path.size(); ++i) {
            end = component_end(path, pos);
            root += path.substr(pos, end - pos);
            pos = end;
            if (pos < path.size()) {
                root += '\\';
                ++pos;
            }
        }
        return {root, pos};
    }
    // "\\server\share": two separators, then a name.
    if (path.size() >= 3 && is_windows_sep(path[0]) && is_windows_sep(path[1]) && !is_windows_sep(path[2])) {
        std::string root = "\\\\";
        std::size_t pos = 2;
        for (int i = 0; i < 2 && pos < path.size(); ++i) {
            const std::size_t end = component_end(path, pos);
            root += path.substr(pos, end - pos);
            pos = end;
            if (pos < path.size()) {
                root += '\\';
                while (pos < path.size() && is_windows_sep(path[pos])) ++pos;
            }
        }
        return {root, pos};
    }
    std::string root;
    std::size_t pos = 0;
    if (path.size() >= 2 && path[1] == ':') {
        root = std::string(path.substr(0, 2));
        pos = 2;
    }
    if (pos < path.size() && is_windows_sep(path[pos])) {
        root += '\\';
        while (pos < path.size() && is_windows_sep(path[pos])) ++pos;
    }
    return {root, pos};
}

std::string normalise(std::string_view path, char separator) {
    // The forward slash separates on every platform; the backslash only where
    // it is the separator (on POSIX it is an ordinary character of a name).
    auto is_sep = [separator](char c) { return c == separator || c == '/'; };
    // The root that ".." cannot climb above, kept as it is: on Windows a
    // drive, a share or one of the system's "\\?\" and "\\.\" forms; a leading
    // separator elsewhere.
    std::string root;
    std::size_t pos = 0;
    if (separator == '\\') {
        WindowsRoot found = windows_root(path);
        root = std::move(found.root);
        pos = found.length;
    } else if (!path.empty() && is_sep(path[0])) {
        root += separator;
        while (pos < path.size() && is_sep(path[pos])) ++pos;
    }
    std::vector<std::string> parts;
    while (pos < path.size()) {
        std::size_t end = pos;
        while (end < path.size() && !is_sep(path[end])) ++end;
        std::string part(path.substr(pos, end - pos));
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (root.empty()) {
                parts.push_back(part);
            }
        } else {
            parts.push_back(part);
        }
        pos = end;
        while (pos < path.size() && is_sep(path[pos])) ++pos;
    }
    std::string result = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i || (!result.empty() && result.back() != separator && result.back() != ':')) result += separator;
        result += parts[i];
    }
    if (result.empty()) return ".";
    return result;
}

}  // namespace platform
