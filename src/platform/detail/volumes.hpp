// The volumes' mount paths, shared by the Windows backends of the system
// facility (the partition list) and the file-system facility (names of files
// on volumes without a drive letter the name query knows). Windows only.
#pragma once

#include <string>
#include <vector>

namespace platform::detail {

// The mount paths of one volume ("\\?\Volume{...}\"): "C:\",
// "D:\Mounts\Games\", each ending in a backslash as the system gives them, in
// its order; empty when it has none or cannot say.
std::vector<std::wstring> volume_mount_paths(const std::wstring& volume);

}  // namespace platform::detail
