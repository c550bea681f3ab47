// The junction's reparse data and the link decision, byte for byte and tag by
// tag, on every platform. tests/platform/ntfs_junction_posix_test.cpp reads
// the same bytes back through an NTFS driver.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs.hpp"
#include "platform/reparse_data.hpp"

using platform::junction_reparse_data;

namespace {

std::uint32_t u16_at(const std::vector<unsigned char>& bytes, std::size_t at) {
    return bytes.at(at) | (bytes.at(at + 1) << 8);
}

std::uint32_t u32_at(const std::vector<unsigned char>& bytes, std::size_t at) {
    return u16_at(bytes, at) | (u16_at(bytes, at + 2) << 16);
}

// `length` bytes at `at` read as UTF-16LE.
std::u16string name_at(const std::vector<unsigned char>& bytes, std::size_t at, std::size_t length) {
    std::u16string name;
    for (std::size_t i = 0; i < length; i += 2) name += static_cast<char16_t>(u16_at(bytes, at + i));
    return name;
}

// A target of exactly `units` UTF-16 units.
std::u16string target_of_length(std::size_t units) { return u"C:\\" + std::u16string(units - 3, u'd'); }

}  // namespace

TEST(JunctionReparseData, BytesForASmallTarget) {
    // clang-format off
    const std::vector<unsigned char> expected = {
        0x03, 0x00, 0x00, 0xA0,  // ReparseTag: IO_REPARSE_TAG_MOUNT_POINT
        0x2C, 0x00,              // ReparseDataLength: 44, all that follows the first 8 bytes
        0x00, 0x00,              // Reserved
        0x00, 0x00,              // SubstituteNameOffset
        0x14, 0x00,              // SubstituteNameLength: 10 units, the NUL left out
        0x16, 0x00,              // PrintNameOffset: after the substitute name and its NUL
        0x0C, 0x00,              // PrintNameLength: 6 units
        '\\', 0, '?', 0, '?', 0, '\\', 0, 'C', 0, ':', 0, '\\', 0, 'V', 0, 'a', 0, 'M', 0, 0, 0,
        'C', 0, ':', 0, '\\', 0, 'V', 0, 'a', 0, 'M', 0, 0, 0,
    };
    // clang-format on
    EXPECT_EQ(junction_reparse_data(u"C:\\VaM"), expected);
}

// The fields against the names for targets of other kinds: UTF-16 units (a
// pair for a character outside the BMP) counted, not characters or bytes of
// UTF-8.
TEST(JunctionReparseData, FieldsHoldTheTargetAsUnitsOfUtf16) {
    struct Case {
        const char* what;
        std::u16string target;
    };
    const std::vector<Case> cases = {
        {"drive root", u"D:\\"},
        {"blanks, % and &", u"C:\\Program Files\\VaM 100% & more"},
        {"non-ASCII letters", u"C:\\Spiele\\Gr\u00FC\u00DFe \u041F\u0440\u043E\u0431\u0430 \u65E5\u672C"},
        {"a character outside the BMP", u"E:\\VaM \U0001F600"},
        {"at the limit", target_of_length(4089)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned char> data = junction_reparse_data(c.target);
        const std::size_t units = c.target.size();
        ASSERT_EQ(data.size(), 16 + (4 + units + 1 + units + 1) * 2);
        EXPECT_EQ(u32_at(data, 0), platform::kReparseTagMountPoint);
        EXPECT_EQ(u16_at(data, 4), data.size() - 8);
        EXPECT_EQ(u16_at(data, 6), 0u);
        const std::size_t path_buffer = 16;
        const std::uint32_t substitute_offset = u16_at(data, 8), substitute_length = u16_at(data, 10);
        const std::uint32_t print_offset = u16_at(data, 12), print_length = u16_at(data, 14);
        EXPECT_EQ(substitute_offset, 0u);
        EXPECT_EQ(substitute_length, (4 + units) * 2);
        EXPECT_EQ(print_offset, substitute_length + 2);
        EXPECT_EQ(print_length, units * 2);
        EXPECT_EQ(name_at(data, path_buffer + substitute_offset, substitute_length), u"\\??\\" + c.target);
        EXPECT_EQ(name_at(data, path_buffer + print_offset, print_length), c.target);
        EXPECT_EQ(u16_at(data, path_buffer + substitute_offset + substitute_length), 0u) << "substitute name's NUL";
        EXPECT_EQ(u16_at(data, path_buffer + print_offset + print_length), 0u) << "print name's NUL";
        EXPECT_EQ(path_buffer + print_offset + print_length + 2, data.size()) << "nothing after the print name";
    }
}

// 16 bytes of fields and (4 + n + 1 + n + 1) * 2 of names: 4089 units are
// exactly MAXIMUM_REPARSE_DATA_BUFFER_SIZE. Far past it the 16-bit fields
// would wrap round to small values: the limit must be checked before them.
TEST(JunctionReparseData, TargetPastTheLimitIsRefusedNamingIt) {
    EXPECT_EQ(junction_reparse_data(target_of_length(4089)).size(), platform::kMaximumReparseDataBufferSize);
    for (const std::size_t units : {std::size_t{4090}, std::size_t{16380}, std::size_t{32770}}) {
        SCOPED_TRACE(units);
        try {
            junction_reparse_data(target_of_length(units));
            ADD_FAILURE() << "a target of " << units << " units was accepted";
        } catch (const platform::ReparseDataError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find("MAXIMUM_REPARSE_DATA_BUFFER_SIZE (16384 bytes)"), std::string::npos) << text;
            EXPECT_NE(text.find(std::to_string(16 + (units * 2 + 6) * 2) + " bytes"), std::string::npos) << text;
        }
    }
}

// Values from Microsoft's list of reparse tags. A link is removed as the entry
// itself and never entered; every other reparse point is an ordinary file or
// folder to the removal.
TEST(LinkEntry, NameSurrogatesWithTheReparseAttributeAreLinks) {
    constexpr std::uint32_t directory = platform::kFileAttributeDirectory;
    constexpr std::uint32_t reparse = platform::kFileAttributeReparsePoint;
    constexpr std::uint32_t archive = 0x20;
    struct Case {
        const char* what;
        std::uint32_t attributes;
        std::uint32_t tag;
        bool link;
    };
    const std::vector<Case> cases = {
        {"junction", directory | reparse, 0xA0000003, true},
        {"junction, archive attribute too", directory | archive | reparse, 0xA0000003, true},
        {"volume mount point (same tag as a junction)", directory | reparse, 0xA0000003, true},
        {"symbolic link to a file", archive | reparse, 0xA000000C, true},
        {"symbolic link to a folder", directory | reparse, 0xA000000C, true},
        {"WSL symbolic link (IO_REPARSE_TAG_LX_SYMLINK)", archive | reparse, 0xA000001D, true},
        {"global reparse point (IO_REPARSE_TAG_GLOBAL_REPARSE)", directory | reparse, 0xA0000019, true},
        {"container link (IO_REPARSE_TAG_WCI_LINK_1)", archive | reparse, 0xA0001027, true},
        {"a third party's name surrogate", directory | reparse, 0x20001234, true},

        {"cloud placeholder folder (IO_REPARSE_TAG_CLOUD)", directory | reparse, 0x9000001A, false},
        {"cloud placeholder file (IO_REPARSE_TAG_CLOUD_6)", archive | reparse, 0x9000601A, false},
        {"OneDrive (IO_REPARSE_TAG_ONEDRIVE)", directory | reparse, 0x80000021, false},
        {"deduplicated file (IO_REPARSE_TAG_DEDUP)", archive | reparse, 0x80000013, false},
        {"compressed by WOF (IO_REPARSE_TAG_WOF)", archive | reparse, 0x80000017, false},
        {"app execution alias (IO_REPARSE_TAG_APPEXECLINK)", archive | reparse, 0x8000001B, false},
        {"Unix socket (IO_REPARSE_TAG_AF_UNIX)", archive | reparse, 0x80000023, false},
        {"projected file system folder (IO_REPARSE_TAG_PROJFS)", directory | reparse, 0x9000001C, false},
        {"hierarchical storage (IO_REPARSE_TAG_HSM)", archive | reparse, 0xC0000004, false},
        {"reparse attribute, tag zero", directory | reparse, 0, false},

        {"real folder", directory, 0, false},
        {"real folder, a mount point tag left over in the listing", directory, 0xA0000003, false},
        {"plain file, a symbolic link tag left over in the listing", archive, 0xA000000C, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::is_link_entry(c.attributes, c.tag), c.link)
            << c.what << ": attributes 0x" << std::hex << c.attributes << ", tag 0x" << c.tag;
    }
}

TEST(JunctionTarget, OnlyFoldersOfLocalVolumesCanBeTargets) {
    struct Case {
        std::string target;
        bool drive_is_remote;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"C:\\Games\\VaM\\Custom", false, false},
        {"\\\\?\\C:\\Games\\VaM", false, false},
        {"Z:\\VaM\\Custom", true, true},  // a mapped network drive
        {"\\\\server\\share\\VaM", false, true},
        {"//server/share/VaM", false, true},
        {"\\\\?\\UNC\\server\\share\\VaM", false, true},
        {"\\\\?\\unc\\server\\share", false, true},
        {"\\\\?\\Volume{0123}\\VaM", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::junction_target_is_remote(c.target, c.drive_is_remote), c.refused) << c.target;
    }
}

TEST(WindowsFileIdentity, The128BitIdWhereGivenElseTheOlderIndex) {
    platform::WindowsFileIds refs;
    refs.has_id_info = true;
    refs.volume_serial = 0x1122334455667788ull;
    for (std::size_t i = 0; i < 16; ++i) refs.file_id[i] = static_cast<unsigned char>(i + 1);
    const platform::FileIdentity identity = platform::windows_file_identity(refs);
    EXPECT_EQ(identity.volume, 0x1122334455667788ull);
    EXPECT_EQ(identity.index, 0x0807060504030201ull);
    EXPECT_EQ(identity.index_high, 0x100f0e0d0c0b0a09ull);
    // Two ReFS files whose ids differ only in their high half are two files.
    platform::WindowsFileIds other = refs;
    other.file_id[15] ^= 0xff;
    EXPECT_NE(platform::windows_file_identity(other), identity);

    platform::WindowsFileIds older;
    older.volume_serial_32 = 0xabcdef01u;
    older.index_high = 0x12u;
    older.index_low = 0x3456789au;
    EXPECT_EQ(platform::windows_file_identity(older), (platform::FileIdentity{0xabcdef01u, 0x123456789aull, 0}));
}
