#include "platform/fs.hpp"

namespace platform {

FileIdentity windows_file_identity(const WindowsFileIds& ids) {
    FileIdentity identity;
    if (ids.has_id_info) {
        identity.volume = ids.volume_serial;
        for (int i = 7; i >= 0; --i) {
            identity.index = (identity.index << 8) | ids.file_id[static_cast<std::size_t>(i)];
            identity.index_high = (identity.index_high << 8) | ids.file_id[static_cast<std::size_t>(i) + 8];
        }
        return identity;
    }
    identity.volume = ids.volume_serial_32;
    identity.index = (static_cast<std::uint64_t>(ids.index_high) << 32) | ids.index_low;
    return identity;
}

}  // namespace platform
