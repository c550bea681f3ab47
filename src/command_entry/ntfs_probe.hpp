// Whether a path lies on an NTFS volume, from the list of mounted partitions.
#pragma once

#include <string_view>
#include <vector>

#include "platform/paths.hpp"
#include "platform/system.hpp"

namespace command_entry {

// Whether the innermost partition of `partitions` that holds `file_path` is
// NTFS, probing prefixes split at `separator`.
bool check_ntfs(std::string_view file_path, const std::vector<platform::Partition>& partitions,
                char separator = platform::sep);

}  // namespace command_entry
