// Path text rules: joining, normalising by text, making absolute.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/fixtures.hpp"
#include "platform/paths.hpp"

TEST(Paths, JoinAddsOneSeparator) {
    struct Case {
        std::string base, part;
        char separator;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"C:\\VaM", "AddonPackages", '\\', "C:\\VaM\\AddonPackages"},
        {"C:\\", "VaM_Palimor_logs", '\\', "C:\\VaM_Palimor_logs"},
        {"/home/u/VaM", "Saves", '/', "/home/u/VaM/Saves"},
        {"/", "VaM_Palimor_logs", '/', "/VaM_Palimor_logs"},
        {"", "x", '/', "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::join(c.base, c.part, c.separator), c.expected) << c.base;
}

TEST(Paths, NormaliseByText) {
    struct Case {
        std::string path;
        char separator;
        std::string expected;
    };
    const std::vector<Case> cases{
        // POSIX: the backslash belongs to the name.
        {"/home/u/VaM", '/', "/home/u/VaM"},
        {"/home/u/VaM/", '/', "/home/u/VaM"},
        {"//home///u//VaM//", '/', "/home/u/VaM"},
        {"/home/./u/x/../VaM", '/', "/home/u/VaM"},
        {"/..", '/', "/"},
        {"/../../VaM_thin", '/', "/VaM_thin"},
        {"/", '/', "/"},
        {"/a/b\\c", '/', "/a/b\\c"},
        {"a/../../b", '/', "../b"},
        // Windows rules.
        {"D:/VaM/", '\\', "D:\\VaM"},
        {"D:\\VaM", '\\', "D:\\VaM"},
        {"D:\\Games\\VaM\\..\\VaM_thin", '\\', "D:\\Games\\VaM_thin"},
        {"D:\\..", '\\', "D:\\"},
        {"D:\\", '\\', "D:\\"},
        {"d:\\Games\\.\\VaM", '\\', "d:\\Games\\VaM"},
        {"C:x\\..\\y", '\\', "C:y"},
        // Shares and the system's own forms keep their roots.
        {"\\\\server\\share\\VaM_thin\\.\\VaM.exe", '\\', "\\\\server\\share\\VaM_thin\\VaM.exe"},
        {"\\\\server\\share\\..\\..\\x", '\\', "\\\\server\\share\\x"},
        {"//server/share//x/", '\\', "\\\\server\\share\\x"},
        {"\\\\server\\share", '\\', "\\\\server\\share"},
        {"\\\\server\\share\\", '\\', "\\\\server\\share\\"},
        {"\\\\?\\C:\\e2e\\VaM_thin\\.\\VaM.exe", '\\', "\\\\?\\C:\\e2e\\VaM_thin\\VaM.exe"},
        {"\\\\?\\C:\\e2e\\..\\..\\x", '\\', "\\\\?\\C:\\x"},
        {"\\\\?\\UNC\\server\\share\\a\\..\\b", '\\', "\\\\?\\UNC\\server\\share\\b"},
        {"\\\\?\\unc\\server\\share", '\\', "\\\\?\\unc\\server\\share"},
        {"\\\\?\\Volume{0123}\\x\\.\\y", '\\', "\\\\?\\Volume{0123}\\x\\y"},
        {"\\\\.\\C:\\x\\\\y\\", '\\', "\\\\.\\C:\\x\\y"},
        // On POSIX two leading slashes are one.
        {"//server/share", '/', "/server/share"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::normalise(c.path, c.separator), c.expected) << c.path;
}

TEST(Paths, MakeAbsoluteResolvesAgainstTheCurrentFolder) {
    fixtures::TempDir tmp;
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(tmp.path());
    EXPECT_EQ(platform::current_directory(), tmp.path());
    EXPECT_EQ(platform::make_absolute("VaM"), tmp / "VaM");
    EXPECT_EQ(platform::make_absolute(fixtures::native("x/../VaM/")), tmp / "VaM");
    EXPECT_EQ(platform::make_absolute(""), tmp.path());
    EXPECT_EQ(platform::make_absolute("."), tmp.path());
    std::filesystem::current_path(saved);
    EXPECT_EQ(platform::make_absolute(tmp.path() + fixtures::native("/./a//b/")), tmp / "a/b");
}
