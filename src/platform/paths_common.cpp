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

std::string normalise(std::string_view path, char separator) {
    // The forward slash separates on every platform; the backslash only where
    // it is the separator (on POSIX it is an ordinary character of a name).
    auto is_sep = [separator](char c) { return c == separator || c == '/'; };
    // The root that ".." cannot climb above: a drive ("C:"), a leading
    // separator, or both.
    std::string root;
    std::size_t pos = 0;
    if (separator == '\\' && path.size() >= 2 && path[1] == ':') {
        root = std::string(path.substr(0, 2));
        pos = 2;
    }
    if (pos < path.size() && is_sep(path[pos])) {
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
        if (i) result += separator;
        result += parts[i];
    }
    if (result.empty()) return ".";
    return result;
}

}  // namespace platform
