#include "platform/reparse_data.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// ReparseTag (4 bytes), ReparseDataLength (2) and Reserved (2); the length
// counts what follows them.
constexpr std::size_t kReparseHeaderSize = 8;
// SubstituteNameOffset, SubstituteNameLength, PrintNameOffset and
// PrintNameLength (2 bytes each); the offsets count from the path buffer,
// which follows them.
constexpr std::size_t kMountPointFieldsSize = 8;

constexpr std::u16string_view kSubstitutePrefix = u"\\??\\";  // the object manager's DOS device names

void put_u16(std::vector<unsigned char>& out, std::size_t value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void put_u32(std::vector<unsigned char>& out, std::uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

void put_name(std::vector<unsigned char>& out, const std::u16string& name) {
    for (const char16_t unit : name) put_u16(out, unit);
    put_u16(out, 0);
}

}  // namespace

std::vector<unsigned char> junction_reparse_data(const std::u16string& target) {
    const std::u16string substitute = std::u16string(kSubstitutePrefix) + target;
    const std::size_t substitute_bytes = substitute.size() * 2;
    const std::size_t print_bytes = target.size() * 2;
    const std::size_t path_buffer_bytes = substitute_bytes + 2 + print_bytes + 2;
    const std::size_t total = kReparseHeaderSize + kMountPointFieldsSize + path_buffer_bytes;
    // Checked before any field is filled: past the limit the 16-bit lengths
    // would not hold the values either.
    if (total > kMaximumReparseDataBufferSize) {
        throw ReparseDataError("junction target too long: its reparse data would take " + std::to_string(total) +
                               " bytes, more than MAXIMUM_REPARSE_DATA_BUFFER_SIZE (" +
                               std::to_string(kMaximumReparseDataBufferSize) + " bytes)");
    }

    std::vector<unsigned char> data;
    data.reserve(total);
    put_u32(data, kReparseTagMountPoint);
    put_u16(data, total - kReparseHeaderSize);
    put_u16(data, 0);
    put_u16(data, 0);                     // the substitute name first
    put_u16(data, substitute_bytes);      // its NUL left out
    put_u16(data, substitute_bytes + 2);  // the print name after the substitute name's NUL
    put_u16(data, print_bytes);
    put_name(data, substitute);
    put_name(data, target);
    return data;
}

bool is_link_entry(std::uint32_t attributes, std::uint32_t reparse_tag) {
    return (attributes & kFileAttributeReparsePoint) != 0 && (reparse_tag & kReparseTagNameSurrogateBit) != 0;
}

bool junction_target_is_remote(std::string_view absolute_windows_path, bool drive_is_remote) {
    const std::string_view path = absolute_windows_path;
    const auto starts_with_ignoring_case = [&](std::string_view prefix) {
        if (path.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            const char c = path[i] >= 'a' && path[i] <= 'z' ? static_cast<char>(path[i] - 'a' + 'A') : path[i];
            if (c != prefix[i]) return false;
        }
        return true;
    };
    if (starts_with_ignoring_case("\\\\?\\UNC\\")) return true;
    const bool system_form = starts_with_ignoring_case("\\\\?\\") || starts_with_ignoring_case("\\\\.\\");
    if (!system_form && path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
        (path[1] == '\\' || path[1] == '/')) {
        return true;
    }
    return drive_is_remote;
}

}  // namespace platform
