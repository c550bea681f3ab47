#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fs.hpp"
#include "platform/paths.hpp"

namespace platform {

std::string current_directory() {
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // ERANGE means that the buffer is too small, so it doubles; other errors throw.
        if (errno != ERANGE) throw FsError(std::string("getcwd: ") + std::strerror(errno));
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.c_str());
}

std::string make_absolute(std::string_view path) {
    if (!path.empty() && path.front() == '/') return normalise(path, '/');
    return normalise(join(current_directory(), path, '/'), '/');
}

std::string parent_path(std::string_view absolute) {
    if (absolute.empty() || absolute == "/") return {};
    const std::size_t slash = absolute.find_last_of('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? std::string("/") : std::string(absolute.substr(0, slash));
}

}  // namespace platform
