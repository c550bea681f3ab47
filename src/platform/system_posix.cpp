// POSIX backend of the system facility.
#include <stdio.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/system.hpp"

extern char** environ;

namespace platform {

namespace {

// /proc/self/mounts escapes blanks and a few other bytes as octal "\ooo".
std::string unescape_mount_field(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::set<std::string> virtual_file_systems() {
    std::set<std::string> nodev;
    std::ifstream in("/proc/filesystems");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (first == "nodev" && !second.empty()) nodev.insert(second);
    }
    return nodev;
}

}  // namespace

std::vector<Partition> mounted_partitions() {
    const std::set<std::string> nodev = virtual_file_systems();
    std::ifstream in("/proc/self/mounts");
    if (!in) throw FsError("Cannot read the mount table /proc/self/mounts");
    std::vector<Partition> partitions;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string device, mount_point, fs_type;
        if (!(words >> device >> mount_point >> fs_type)) continue;
        if (nodev.count(fs_type)) continue;  // physical file systems only
        // The kernel's NTFS drivers stand for NTFS.
        if (fs_type == "ntfs3" || fs_type == "ntfs") fs_type = "NTFS";
        partitions.push_back(Partition{unescape_mount_field(mount_point), fs_type, unescape_mount_field(device)});
    }
    return partitions;
}

std::string executable_folder() {
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0) throw FsError("Cannot resolve /proc/self/exe");
    buffer.resize(static_cast<std::size_t>(n));
    char* resolved = ::realpath(buffer.c_str(), nullptr);
    if (resolved) {
        buffer = resolved;
        std::free(resolved);
    }
    const auto slash = buffer.find_last_of('/');
    return slash == 0 ? "/" : buffer.substr(0, slash);
}

std::string home_folder() {
    const char* home = std::getenv("HOME");
    return home ? home : "/";
}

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
        if (eq != std::string::npos) variables[text.substr(0, eq)] = text.substr(eq + 1);
    }
    return variables;
}

void prepare_standard_streams() {}

}  // namespace platform
