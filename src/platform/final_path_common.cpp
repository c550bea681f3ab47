#include "platform/detail/final_path.hpp"

namespace platform::detail {

std::optional<VolumeGuidPath> split_volume_guid_path(std::string_view path) {
    constexpr std::string_view prefix = "\\\\?\\Volume{";
    if (path.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::size_t close = path.find('}', prefix.size());
    if (close == std::string_view::npos || close == prefix.size()) return std::nullopt;
    const std::size_t end = close + 1;
    if (end < path.size() && path[end] != '\\') return std::nullopt;
    VolumeGuidPath split;
    split.volume = std::string(path.substr(0, end)) + '\\';
    if (end < path.size()) split.inside = std::string(path.substr(end + 1));
    return split;
}

FinalPath choose_final_path(const FinalPathAnswers& answers) {
    if (answers.dos_name) return {*answers.dos_name, FinalPathSource::dos_name};
    if (answers.guid_name && !answers.mount_paths.empty()) {
        if (const auto split = split_volume_guid_path(*answers.guid_name)) {
            std::string path = answers.mount_paths.front();
            if (path.empty() || path.back() != '\\') path += '\\';
            path += split->inside;
            // No trailing backslash except at a drive root ("D:\").
            while (path.size() > 3 && path.back() == '\\') path.pop_back();
            return {path, FinalPathSource::volume_mount_path};
        }
    }
    return {answers.as_written, FinalPathSource::as_written};
}

}  // namespace platform::detail
