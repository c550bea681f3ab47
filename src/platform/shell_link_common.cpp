#include "platform/shell_link_common.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "platform/utf8.hpp"

namespace platform {

namespace {

constexpr std::uint32_t kHeaderSize = 0x4C;
// 00021401-0000-0000-C000-000000000046 in its stored byte order.
constexpr std::array<unsigned char, 16> kLinkClsid = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// LinkFlags.
constexpr std::uint32_t kHasLinkTargetIdList = 0x00000001;
constexpr std::uint32_t kHasLinkInfo = 0x00000002;
constexpr std::uint32_t kHasName = 0x00000004;
constexpr std::uint32_t kHasRelativePath = 0x00000008;
constexpr std::uint32_t kHasWorkingDir = 0x00000010;
constexpr std::uint32_t kHasArguments = 0x00000020;
constexpr std::uint32_t kHasIconLocation = 0x00000040;
constexpr std::uint32_t kIsUnicode = 0x00000080;

constexpr std::uint32_t kSwShowNormal = 1;
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr std::uint32_t kDriveFixed = 3;
// A LinkInfo header this size or larger carries the offsets of the Unicode
// local base path and common path suffix.
constexpr std::uint32_t kLinkInfoHeaderWithUnicode = 0x24;
// The only header size below 0x24 that read_target accepts; such a header stops after seven 32-bit
// fields, before the Unicode offsets.
constexpr std::uint32_t kLinkInfoHeaderPlain = 0x1C;
constexpr std::uint32_t kVolumeIdHeaderSize = 0x10;

// The ANSI form of a local path: the system code page cannot be known here,
// so only ASCII passes and every other character becomes '?' (as Windows'
// best-fit conversion does for characters outside the code page). Readers
// that know Unicode take the full path from LocalBasePathUnicode.
std::string to_ansi(std::string_view text) {
    std::string out;
    for (char32_t point : utf8::decode_replacing(text)) out += point < 0x80 ? static_cast<char>(point) : '?';
    return out;
}

// --- writing ----------------------------------------------------------------

void put_u16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put_u32(std::string& out, std::uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

void put_utf16(std::string& out, const std::u16string& units) {
    for (char16_t unit : units) put_u16(out, unit);
}

std::string link_info(const std::string& target) {
    const std::string ansi = to_ansi(target);
    const std::u16string unicode = utf8::to_utf16(target);

    std::string volume_id;
    put_u32(volume_id, kVolumeIdHeaderSize + 1);  // header and the empty label
    put_u32(volume_id, kDriveFixed);
    put_u32(volume_id, 0);  // drive serial number: unknown
    put_u32(volume_id, kVolumeIdHeaderSize);
    volume_id += '\0';

    const std::uint32_t volume_id_offset = kLinkInfoHeaderWithUnicode;
    const std::uint32_t local_base_path_offset = volume_id_offset + static_cast<std::uint32_t>(volume_id.size());
    const std::uint32_t common_path_suffix_offset =
        local_base_path_offset + static_cast<std::uint32_t>(ansi.size()) + 1;
    const std::uint32_t local_base_path_unicode_offset = common_path_suffix_offset + 1;
    const std::uint32_t common_path_suffix_unicode_offset =
        local_base_path_unicode_offset + 2 * static_cast<std::uint32_t>(unicode.size() + 1);
    const std::uint32_t size = common_path_suffix_unicode_offset + 2;

    std::string out;
    put_u32(out, size);
    put_u32(out, kLinkInfoHeaderWithUnicode);
    put_u32(out, kVolumeIdAndLocalBasePath);
    put_u32(out, volume_id_offset);
    put_u32(out, local_base_path_offset);
    put_u32(out, 0);  // no CommonNetworkRelativeLink
    put_u32(out, common_path_suffix_offset);
    put_u32(out, local_base_path_unicode_offset);
    put_u32(out, common_path_suffix_unicode_offset);
    out += volume_id;
    out += ansi;
    out += '\0';
    out += '\0';  // empty CommonPathSuffix
    put_utf16(out, unicode);
    put_u16(out, 0);
    put_u16(out, 0);  // empty CommonPathSuffixUnicode
    return out;
}

void put_string_data(std::string& out, std::string_view text, const char* what) {
    const std::u16string units = utf8::to_utf16(text);
    if (units.size() > 0xFFFF) {
        throw ShellLinkError(std::string("shortcut ") + what + " is too long for a shell link (" +
                             std::to_string(units.size()) + " UTF-16 units, at most 65535)");
    }
    put_u16(out, static_cast<std::uint32_t>(units.size()));
    put_utf16(out, units);
}

// --- reading ----------------------------------------------------------------

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::size_t position() const { return pos_; }
    void seek(std::size_t pos) {
        if (pos > bytes_.size()) fail("offset past the end");
        pos_ = pos;
    }
    void skip(std::size_t count) { seek(need(count)); }

    std::uint32_t u16() {
        const std::size_t end = need(2);
        const std::uint32_t value = byte(pos_) | (byte(pos_ + 1) << 8);
        pos_ = end;
        return value;
    }
    std::uint32_t u32() {
        const std::uint32_t low = u16();
        return low | (u16() << 16);
    }
    std::string_view bytes(std::size_t count) {
        const std::size_t end = need(count);
        std::string_view view = bytes_.substr(pos_, count);
        pos_ = end;
        return view;
    }
    // A NUL-terminated single-byte string.
    std::string ansi_z() {
        std::string out;
        for (;;) {
            const char c = static_cast<char>(bytes(1)[0]);
            if (c == '\0') return out;
            out += c;
        }
    }
    // A NUL-terminated UTF-16LE string.
    std::string utf16_z() {
        std::u16string units;
        for (;;) {
            const auto unit = static_cast<char16_t>(u16());
            if (unit == 0) return utf8::from_utf16(units);
            units.push_back(unit);
        }
    }
    std::string counted(bool unicode) {
        const std::uint32_t count = u16();
        if (!unicode) return std::string(bytes(count));
        std::u16string units;
        for (std::uint32_t i = 0; i < count; ++i) units.push_back(static_cast<char16_t>(u16()));
        // Wine's shell counts the terminating NUL as one of the characters.
        while (!units.empty() && units.back() == 0) units.pop_back();
        return utf8::from_utf16(units);
    }

    [[noreturn]] static void fail(const std::string& what) {
        throw ShellLinkError("not a well-formed shell link: " + what);
    }

private:
    std::size_t need(std::size_t count) const {
        // Subtracting keeps a huge count from wrapping round, as pos_ + count could; the
        // subtraction itself cannot wrap because pos_ never passes the end.
        if (count > bytes_.size() - pos_) fail("truncated");
        return pos_ + count;
    }
    std::uint32_t byte(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }

    // A view, not a copy: the caller's bytes must outlive the Reader and any view that bytes()
    // returns.
    std::string_view bytes_;
    // Never greater than bytes_.size(): it changes only to a position that seek or need has
    // checked.
    std::size_t pos_ = 0;
};

// Starts at the LinkInfo size field and leaves the cursor at the structure's end, whichever
// strings it read. The result is empty when the flags announce no local path.
std::string read_target(Reader& reader) {
    const std::size_t start = reader.position();
    const std::uint32_t size = reader.u32();
    const std::uint32_t header_size = reader.u32();
    const std::uint32_t flags = reader.u32();
    reader.u32();  // VolumeIDOffset
    const std::uint32_t local_base_path_offset = reader.u32();
    reader.u32();  // CommonNetworkRelativeLinkOffset
    const std::uint32_t common_path_suffix_offset = reader.u32();
    std::uint32_t local_base_path_unicode_offset = 0;
    if (header_size >= kLinkInfoHeaderWithUnicode) {
        local_base_path_unicode_offset = reader.u32();
        reader.u32();  // CommonPathSuffixOffsetUnicode
    } else if (header_size != kLinkInfoHeaderPlain) {
        Reader::fail("LinkInfo header size " + std::to_string(header_size));
    }
    if (size < header_size) Reader::fail("LinkInfo size " + std::to_string(size));
    const std::size_t end = start + size;

    auto at = [&](std::uint32_t offset) {
        // Offsets count from the start of the structure, not of the input; one equal to size
        // already lies outside.
        if (offset >= size) Reader::fail("LinkInfo offset outside the structure");
        reader.seek(start + offset);
    };
    std::string target;
    if (flags & kVolumeIdAndLocalBasePath) {
        // The Unicode path is preferred because the ANSI one may hold '?' for lost characters.
        // Zero means that it is absent, as it is with the shorter header.
        if (local_base_path_unicode_offset != 0) {
            at(local_base_path_unicode_offset);
            target = reader.utf16_z();
        } else {
            at(local_base_path_offset);
            target = reader.ansi_z();
            at(common_path_suffix_offset);
            target += reader.ansi_z();
        }
    }
    // The string reads leave the cursor wherever the last one ended, so it is set to the declared
    // end, where the next part begins; a size that runs past the input fails here.
    reader.seek(end);
    return target;
}

}  // namespace

std::string encode_shell_link(const ShellLinkFields& link) {
    std::uint32_t flags = kHasLinkInfo | kHasWorkingDir | kIsUnicode;
    if (!link.arguments.empty()) flags |= kHasArguments;

    std::string out;
    put_u32(out, kHeaderSize);
    out.append(reinterpret_cast<const char*>(kLinkClsid.data()), kLinkClsid.size());
    put_u32(out, flags);
    put_u32(out, 0);                              // FileAttributes: the target is not examined
    for (int i = 0; i < 6; ++i) put_u32(out, 0);  // creation, access and write times
    put_u32(out, 0);                              // FileSize
    put_u32(out, 0);                              // IconIndex
    put_u32(out, kSwShowNormal);
    put_u16(out, 0);  // HotKey
    put_u16(out, 0);  // Reserved1
    put_u32(out, 0);  // Reserved2
    put_u32(out, 0);  // Reserved3

    out += link_info(link.target);
    put_string_data(out, link.working_dir, "working folder");
    if (flags & kHasArguments) put_string_data(out, link.arguments, "arguments");
    put_u32(out, 0);  // TerminalBlock
    return out;
}

ShellLinkFields decode_shell_link(std::string_view bytes) {
    Reader reader(bytes);
    if (reader.u32() != kHeaderSize) Reader::fail("header size");
    const std::string_view clsid = reader.bytes(kLinkClsid.size());
    if (clsid != std::string_view(reinterpret_cast<const char*>(kLinkClsid.data()), kLinkClsid.size())) {
        Reader::fail("link class identifier");
    }
    const std::uint32_t flags = reader.u32();
    reader.seek(kHeaderSize);

    // The list's 16-bit length does not count itself, so the skip starts right after it.
    if (flags & kHasLinkTargetIdList) reader.skip(reader.u16());

    ShellLinkFields link;
    if (flags & kHasLinkInfo) link.target = read_target(reader);

    const bool unicode = (flags & kIsUnicode) != 0;
    // The stored strings carry no tag, so these lines must keep the order of the link, and
    // unwanted strings must still be read to move the cursor on.
    if (flags & kHasName) reader.counted(unicode);
    if (flags & kHasRelativePath) reader.counted(unicode);
    if (flags & kHasWorkingDir) link.working_dir = reader.counted(unicode);
    if (flags & kHasArguments) link.arguments = reader.counted(unicode);
    if (flags & kHasIconLocation) reader.counted(unicode);
    // ExtraData: blocks until the terminal block (a size below 4).
    for (;;) {
        const std::uint32_t block_size = reader.u32();
        if (block_size < 4) break;
        // A block's size includes its own four bytes, which are already read. Each round thus
        // moves on by at least four bytes, and input that ends with no terminal block fails as
        // truncated.
        reader.skip(block_size - 4);
    }
    return link;
}

}  // namespace platform
