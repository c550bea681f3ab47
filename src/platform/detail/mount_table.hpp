// Text of the kernel's mount table turned into the partition list; kept apart
// from the file reading so that the rules can be tried on any text.
#pragma once

#include <string_view>
#include <vector>

#include "platform/system.hpp"

namespace platform::detail {

// `mounts` in the layout of /proc/self/mounts, `filesystems` in that of
// /proc/filesystems. Keeps, in table order, the mounts whose file system
// `filesystems` lists without "nodev" (physical ones); the kernel's NTFS drivers
// ("ntfs", "ntfs3") are reported as "NTFS". Octal escapes ("\040") in the
// device and mount point are decoded.
std::vector<Partition> parse_mount_table(std::string_view mounts, std::string_view filesystems);

}  // namespace platform::detail
