// NTFS reparse points as Microsoft publishes them: the reparse data of a
// directory junction, and the test that tells a link from the other reparse
// points. Pure byte work, so every platform builds it: the Windows backend
// sets and reads reparse points with it, and the tests read its bytes back
// through an independent NTFS driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Reparse tags.
inline constexpr std::uint32_t kReparseTagMountPoint = 0xA0000003;  // junctions and volume mount points
inline constexpr std::uint32_t kReparseTagSymlink = 0xA000000C;
// Set in the tag of every reparse point that stands for another named entity.
inline constexpr std::uint32_t kReparseTagNameSurrogateBit = 0x20000000;

// File attributes.
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;
inline constexpr std::uint32_t kFileAttributeReparsePoint = 0x400;

// The largest reparse data a file system takes, header included
// (MAXIMUM_REPARSE_DATA_BUFFER_SIZE).
inline constexpr std::size_t kMaximumReparseDataBufferSize = std::size_t{16} << 10;

class ReparseDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The reparse data of a junction that leads to `target`, as
// FSCTL_SET_REPARSE_POINT takes it: a REPARSE_DATA_BUFFER with tag
// IO_REPARSE_TAG_MOUNT_POINT, all numbers little-endian, whose path buffer
// holds the substitute name "\??\" + target and then the print name `target`,
// each followed by a UTF-16 NUL that the lengths leave out. `target` is the
// absolute Windows path of a folder ("C:\VaM\Custom", no "\\?\" prefix) in
// UTF-16; it is taken as it is. Throws ReparseDataError, naming the limit,
// when the data would be larger than kMaximumReparseDataBufferSize.
std::vector<unsigned char> junction_reparse_data(const std::u16string& target);

// Whether a directory entry with these attributes and reparse tag is a link:
// removed as a link (the entry itself), never entered or followed. That is a
// reparse point whose tag is a name surrogate (junctions, volume mount points,
// symbolic links, WSL symbolic links...). Other reparse points (cloud
// placeholders, deduplicated or compressed files...) are ordinary files and
// folders. `reparse_tag` counts only where the attributes carry
// FILE_ATTRIBUTE_REPARSE_POINT (a listing leaves it undefined elsewhere).
bool is_link_entry(std::uint32_t attributes, std::uint32_t reparse_tag);

// Whether a junction cannot lead to this absolute Windows path because it is
// on a network share: a share root (\\server\share or \\?\UNC\...), or a
// drive that the system reports as remote (`drive_is_remote`). Junctions
// lead only to folders of local volumes.
bool junction_target_is_remote(std::string_view absolute_windows_path, bool drive_is_remote);

}  // namespace platform
