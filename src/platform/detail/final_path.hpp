// Which name of an open file to report when the system's name queries fail.
// GetFinalPathNameByHandleW with VOLUME_NAME_DOS fails on RAM disks and
// user-mode file systems (ImDisk, OSFMount, WinFsp drives) whose volumes the
// mount manager does not know by a drive letter; the file is there all the
// same. The choice among the answers is text work, kept apart from the system
// calls so that it can be tried on any answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

// A VOLUME_NAME_GUID answer cut into its volume, as
// GetVolumePathNamesForVolumeNameW takes it ("\\?\Volume{...}\", with its
// backslash), and the path inside that volume ("Games\VaM", empty at the
// volume's root).
struct VolumeGuidPath {
    std::string volume;
    std::string inside;
};

// Nothing when `path` is not of the form "\\?\Volume{...}" followed by a
// backslash or its end.
std::optional<VolumeGuidPath> split_volume_guid_path(std::string_view path);

// The outcomes of the tries on an entry that opened.
struct FinalPathAnswers {
    // VOLUME_NAME_DOS, without the "\\?\" prefix; nothing when the query failed.
    std::optional<std::string> dos_name;
    // VOLUME_NAME_GUID ("\\?\Volume{...}\..."); nothing when it failed or was not asked.
    std::optional<std::string> guid_name;
    // The mount paths of that volume in the system's order ("D:\",
    // "C:\Mounts\Games\"), each ending in a backslash; empty when it has none.
    std::vector<std::string> mount_paths;
    // The path as the caller wrote it, absolute and normalised.
    std::string as_written;
};

enum class FinalPathSource { dos_name, volume_mount_path, as_written };

struct FinalPath {
    std::string path;
    FinalPathSource source;
};

// The DOS name when there is one; else the path inside the volume behind the
// volume's first mount path; else the path as written, whose links are then
// left unresolved.
FinalPath choose_final_path(const FinalPathAnswers& answers);

}  // namespace platform::detail
