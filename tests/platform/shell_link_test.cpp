/*
 * Checks the link-file encoder and decoder in memory, then the function that puts a link on disk.
 * One test walks the encoded bytes field by field through u32_at and u16_at; others decode them
 * again, damage them or overfill them. The WriteShortcut tests work in a temporary folder and read
 * the file back with the fixtures' reader or with the separate lnkinfo tool. No test relies on
 * another, and the lnkinfo test skips itself where the tool is absent.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/shortcut_reader.hpp"
#include "platform/fs.hpp"
#include "platform/shell_link_common.hpp"
#include "platform/shortcut.hpp"

using namespace fixtures;
using platform::ShellLinkFields;

namespace {

// Reads four bytes stored lowest first by starting at the highest: 4C 00 00 00 gives 0x4C. The
// cast to unsigned char keeps a byte such as 0x92 from being sign-extended into the upper bits,
// and at() throws past the end instead of reading stray memory.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

std::uint32_t u16_at(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes.at(at)) | (static_cast<unsigned char>(bytes.at(at + 1)) << 8);
}

}  // namespace

// The fixed parts that Windows checks before it trusts a link file.
TEST(ShellLink, HeaderLinkInfoAndStringDataLayout) {
    const std::string target = "C:\\VaM_thin\\VaM.exe";
    for (const std::string arguments : {"", "-vrmode None"}) {
        SCOPED_TRACE("arguments: '" + arguments + "'");
        const std::string bytes = platform::encode_shell_link({target, "C:\\VaM_thin", arguments});

        EXPECT_EQ(u32_at(bytes, 0), 0x4Cu);
        // The length is passed because the text holds zero bytes; without it the string would end
        // after its third byte.
        const std::string clsid("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
        EXPECT_EQ(bytes.substr(4, 16), clsid);
        // HasLinkInfo | HasWorkingDir | IsUnicode, and HasArguments when there are some.
        EXPECT_EQ(u32_at(bytes, 20), arguments.empty() ? 0x92u : 0xB2u);
        EXPECT_EQ(bytes.substr(28, 24), std::string(24, '\0')) << "times";
        EXPECT_EQ(u32_at(bytes, 60), 1u) << "SW_SHOWNORMAL";
        EXPECT_EQ(bytes.substr(64, 12), std::string(12, '\0')) << "hot key and reserved fields";

        // LinkInfo right after the header (no LinkTargetIDList).
        const std::size_t info = 0x4C;
        const std::uint32_t info_size = u32_at(bytes, info);
        EXPECT_EQ(u32_at(bytes, info + 4), 0x24u) << "header with the Unicode offsets";
        EXPECT_EQ(u32_at(bytes, info + 8), 1u) << "VolumeIDAndLocalBasePath";
        EXPECT_EQ(u32_at(bytes, info + 20), 0u) << "no CommonNetworkRelativeLink";
        // Offsets inside LinkInfo count from its own start, so info is added to each one before it
        // indexes the whole file.
        const std::size_t volume = info + u32_at(bytes, info + 12);
        EXPECT_EQ(u32_at(bytes, volume + 4), 3u) << "DRIVE_FIXED";
        const std::size_t ansi = info + u32_at(bytes, info + 16);
        EXPECT_EQ(bytes.substr(ansi, target.size() + 1), target + '\0');
        EXPECT_EQ(bytes.at(info + u32_at(bytes, info + 24)), '\0') << "CommonPathSuffix empty";
        const std::size_t unicode = info + u32_at(bytes, info + 28);
        EXPECT_EQ(u16_at(bytes, unicode), static_cast<std::uint32_t>('C'));
        EXPECT_EQ(u16_at(bytes, info + u32_at(bytes, info + 32)), 0u) << "CommonPathSuffixUnicode empty";

        // StringData: the working folder, then the arguments, as counted UTF-16.
        std::size_t pos = info + info_size;
        // The working folder has 11 units and no terminator is stored, so this string takes 2 + 22
        // = 24 bytes and the next count follows at once.
        EXPECT_EQ(u16_at(bytes, pos), 11u);
        EXPECT_EQ(u16_at(bytes, pos + 2), static_cast<std::uint32_t>('C'));
        pos += 2 + 2 * 11;
        if (!arguments.empty()) {
            EXPECT_EQ(u16_at(bytes, pos), arguments.size());
            pos += 2 + 2 * arguments.size();
        }
        // Only the four-byte terminal block may follow the last string; a stray byte or a
        // miscounted string shows in the total size.
        EXPECT_EQ(bytes.size(), pos + 4);
        EXPECT_EQ(u32_at(bytes, pos), 0u) << "terminal block";
    }
}

TEST(ShellLink, RoundTripKeepsEveryText) {
    const std::vector<ShellLinkFields> cases = {
        {"C:\\VaM_thin\\VaM (Desktop Mode).bat", "C:\\VaM_thin", ""},
        {"/tmp/VaM thin/VaM.exe", "/tmp/VaM thin", "-vrmode OpenVR  --x \"quoted\""},
        {"D:\\Spiele\\Thïn Ünïcode\\VaM.exe", "D:\\Spiele\\Thïn Ünïcode", "Привет"},
        {"C:\\ビデオ\\😀\\VaM.exe", "C:\\ビデオ\\😀", "𝄞"},  // outside the BMP: surrogate pairs
        {"C:\\" + std::string(300, 'a') + "\\VaM.exe", "C:\\" + std::string(300, 'a'), ""},
        {"", "", ""},
    };
    for (const ShellLinkFields& link : cases) {
        SCOPED_TRACE(link.target);
        const ShellLinkFields back = platform::decode_shell_link(platform::encode_shell_link(link));
        EXPECT_EQ(back.target, link.target);
        EXPECT_EQ(back.working_dir, link.working_dir);
        EXPECT_EQ(back.arguments, link.arguments);
    }
}

// Readers without Unicode support see the ANSI field: ASCII kept, the rest '?'.
TEST(ShellLink, AnsiLocalBasePathReplacesNonAscii) {
    const std::string bytes = platform::encode_shell_link({"C:\\Thïn\\😀\\VaM.exe", "C:\\", ""});
    const std::size_t ansi = 0x4C + u32_at(bytes, 0x4C + 16);
    // One '?' stands for one character, not for one byte or UTF-16 unit: the emoji is four UTF-8
    // bytes and two units but gives a single '?'. That makes 3 + 4 + 1 + 1 + 1 + 7 = 17
    // characters.
    EXPECT_EQ(bytes.substr(ansi, 17), std::string("C:\\Th?n\\?\\VaM.exe\0", 17));
}

TEST(ShellLink, MalformedBytesAreRefused) {
    const std::string good = platform::encode_shell_link({"C:\\VaM_thin\\VaM.exe", "C:\\VaM_thin", "-x"});
    // Each proper prefix must throw, from the empty string to the one that lacks just the last
    // byte of the terminal block.
    for (std::size_t length = 0; length < good.size(); ++length) {
        EXPECT_THROW(platform::decode_shell_link(good.substr(0, length)), platform::ShellLinkError)
            << "prefix of " << length << " bytes";
    }
    std::string wrong_class = good;
    wrong_class[4] = 0x02;
    EXPECT_THROW(platform::decode_shell_link(wrong_class), platform::ShellLinkError);
    std::string offset_outside = good;
    // The offset is stored lowest byte first, so changing this one byte makes it at least 0xF0 =
    // 240.
    offset_outside[0x4C + 28] = static_cast<char>(0xF0);  // LocalBasePathOffsetUnicode past LinkInfo
    EXPECT_THROW(platform::decode_shell_link(offset_outside), platform::ShellLinkError);
}

// A counted string holds at most 65535 UTF-16 units; a longer text must fail
// instead of being cut or wrapping its count.
TEST(ShellLink, TooLongStringDataIsRefused) {
    // 65535 is the largest 16-bit count. One unit more would wrap to 0, and 70000 would wrap to
    // 4464, giving a link that looks valid but has lost its text.
    EXPECT_NO_THROW(platform::encode_shell_link({"C:\\a", std::string(65535, 'w'), ""}));
    EXPECT_THROW(platform::encode_shell_link({"C:\\a", std::string(65536, 'w'), ""}), platform::ShellLinkError);
    EXPECT_THROW(platform::encode_shell_link({"C:\\a", "C:\\", std::string(70000, 'x')}), platform::ShellLinkError);
}

TEST(WriteShortcut, MissingFolderFailsNamingThePathAndLeavesNoFile) {
    TempDir tmp;
    const std::string folder = tmp / "missing";
    const std::string path = platform::join(folder, "a.lnk");
    try {
        platform::write_shortcut(path, tmp / "VaM.exe", "", tmp.path());
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find(path), std::string::npos) << text;
        // The message must be more than the path with a few separators around it, hence the margin
        // of four characters.
        EXPECT_GT(text.size(), path.size() + 4) << "the system's description is missing: " << text;
    }
    EXPECT_FALSE(platform::entry_exists(path));
    EXPECT_FALSE(platform::entry_exists(folder));
}

TEST(WriteShortcut, RewritesAnExistingShortcut) {
    TempDir tmp;
    const std::string path = tmp / "a.lnk";
    // The first link is the longer one, so bytes left over from it would trail the second if the
    // file were not truncated.
    platform::write_shortcut(path, tmp / "first target with a long name.exe", "-a -b", tmp / "first");
    platform::write_shortcut(path, tmp / "VaM.exe", "", tmp.path());
    const ShellLinkFields back = read_shortcut(path);
    EXPECT_EQ(back.target, tmp / "VaM.exe");
    EXPECT_EQ(back.working_dir, tmp.path());
    EXPECT_EQ(back.arguments, "");
}

// An independent reader of the format sees what was written. (This lnkinfo
// decodes surrogate pairs wrongly, so the texts stay inside the BMP.)
TEST(WriteShortcut, LnkinfoReadsTargetWorkingDirAndArguments) {
    if (!lnkinfo_available()) GTEST_SKIP() << "lnkinfo (liblnk-utils) is not on PATH";
    TempDir tmp;
    // Neither this folder nor the targets are created: a link can be written and read without its
    // target being there.
    const std::string thin = tmp / "Thïn Привет ビデオ";
    const struct {
        std::string target, arguments;
    } cases[] = {
        {platform::join(thin, "VaM (OpenVR).bat"), ""},
        {platform::join(thin, "VaM.exe"), "-vrmode None"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string path = tmp / "link.lnk";
        platform::write_shortcut(path, c.target, c.arguments, thin);
        const LnkinfoReport report = run_lnkinfo(path);
        ASSERT_EQ(report.status, 0) << report.output;
        EXPECT_EQ(report.local_path, c.target) << report.output;
        EXPECT_EQ(report.working_dir, thin) << report.output;
        EXPECT_EQ(report.arguments, c.arguments) << report.output;
    }
}
