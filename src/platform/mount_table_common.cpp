#include <set>
#include <sstream>
#include <string>

#include "platform/detail/mount_table.hpp"

namespace platform::detail {

namespace {

// The mount table writes blanks, tabs, newlines and backslashes as "\ooo".
std::string unescape_mount_field(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The file systems that the kernel does not mark "nodev": those on devices.
std::set<std::string> physical_file_systems(std::string_view filesystems) {
    std::set<std::string> physical;
    std::istringstream in{std::string(filesystems)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (!first.empty() && first != "nodev" && second.empty()) physical.insert(first);
    }
    return physical;
}

}  // namespace

std::vector<Partition> parse_mount_table(std::string_view mounts, std::string_view filesystems) {
    const std::set<std::string> physical = physical_file_systems(filesystems);
    std::vector<Partition> partitions;
    std::istringstream in{std::string(mounts)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string device, mount_point, fs_type;
        if (!(words >> device >> mount_point >> fs_type)) continue;
        // Physical file systems only: a type that is marked "nodev", or that the
        // kernel does not list at all (a FUSE subtype such as "fuse.sshfs"),
        // stands for no device.
        if (!physical.count(fs_type)) continue;
        // The kernel's NTFS drivers stand for NTFS.
        if (fs_type == "ntfs3" || fs_type == "ntfs") fs_type = "NTFS";
        partitions.push_back(Partition{unescape_mount_field(mount_point), fs_type, unescape_mount_field(device)});
    }
    return partitions;
}

}  // namespace platform::detail
