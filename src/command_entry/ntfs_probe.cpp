#include "command_entry/ntfs_probe.hpp"

#include <map>
#include <string>
#include <utility>

#include "run_frame/text.hpp"

namespace command_entry {

using run_frame::to_lower_for_ascii_comparison;

bool check_ntfs(std::string_view file_path, const std::vector<platform::Partition>& partitions, char separator) {
    std::map<std::string, std::pair<std::string, std::string>> by_mount_point;
    for (const auto& partition : partitions) {
        by_mount_point[partition.mount_point] = {partition.fs_type, partition.device};
    }
    auto is_ntfs = [](const std::string& fs_type) { return to_lower_for_ascii_comparison(fs_type) == "ntfs"; };

    if (auto it = by_mount_point.find(std::string(file_path)); it != by_mount_point.end()) {
        return is_ntfs(it->second.first);
    }
    std::vector<std::string> parts;
    std::string current;
    for (char c : file_path) {
        if (c == separator) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);

    for (std::size_t count = parts.size(); count >= 1; --count) {
        std::string prefix;
        for (std::size_t i = 0; i < count; ++i) {
            if (i) prefix += separator;
            prefix += parts[i];
        }
        for (const std::string& probe : {prefix + separator, prefix}) {
            if (auto it = by_mount_point.find(probe); it != by_mount_point.end()) {
                return is_ntfs(it->second.first);
            }
        }
    }
    return false;
}

}  // namespace command_entry
