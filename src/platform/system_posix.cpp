// POSIX backend of the system facility.
#include <stdio.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/detail/mount_table.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/system.hpp"

extern char** environ;

namespace platform {

namespace {

// Reads to the end of the stream instead of asking for a size first, since files under /proc
// report a size of zero.
std::string read_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FsError(std::string("Cannot read ") + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::vector<Partition> mounted_partitions() {
    return detail::parse_mount_table(read_text("/proc/self/mounts"), read_text("/proc/filesystems"));
}

std::string executable_folder() {
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0) throw FsError("Cannot resolve /proc/self/exe");
    // readlink writes no terminator and returns the length, so the buffer is cut to the bytes it
    // filled.
    buffer.resize(static_cast<std::size_t>(n));
    // When realpath fails, the path read from the link is used as it is. On success the string is
    // allocated by malloc and has to be freed here.
    char* resolved = ::realpath(buffer.c_str(), nullptr);
    if (resolved) {
        buffer = resolved;
        std::free(resolved);
    }
    const auto slash = buffer.find_last_of('/');
    // A slash at position 0 is the root itself and is kept: "/app" gives "/", while "/opt/app/run"
    // gives "/opt/app".
    return slash == 0 ? "/" : buffer.substr(0, slash);
}

std::string home_folder() {
    const char* home = std::getenv("HOME");
    return home ? home : "/";
}

std::string desktop_folder() { return join(home_folder(), "Desktop"); }

std::string system_drive_root() { return "/"; }

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

std::map<std::string, std::string> environment_variables() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const auto eq = text.find('=');
        // Only the first "=" separates, so "A=b=c" gives A the value "b=c". An entry without "="
        // is skipped, and a repeated name keeps its last value.
        if (eq != std::string::npos) variables[text.substr(0, eq)] = text.substr(eq + 1);
    }
    return variables;
}

// POSIX streams do not translate newlines, so there is no mode to change.
void prepare_standard_streams() {}

void settle_time_zone() {
    // ":/etc/localtime" is the zone the C library takes when TZ is unset;
    // named, it is read once.
    if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
}

}  // namespace platform
