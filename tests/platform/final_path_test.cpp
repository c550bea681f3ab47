// The name reported for an open file when the system's name queries fail:
// the decision among the three answers, and the cutting of a volume GUID path.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/detail/final_path.hpp"

using platform::detail::choose_final_path;
using platform::detail::FinalPathAnswers;
using platform::detail::FinalPathSource;
using platform::detail::split_volume_guid_path;

namespace {

const std::string kVolume = "\\\\?\\Volume{6f2b1c3e-0d4a-11ef-9b6e-806e6f6e6963}\\";

}  // namespace

TEST(FinalPath, SplitVolumeGuidPath) {
    struct Case {
        std::string path;
        std::optional<std::pair<std::string, std::string>> expected;  // volume, inside
    };
    const std::vector<Case> cases{
        {kVolume + "Games\\VaM\\vam_palimor.exe", std::pair{kVolume, std::string("Games\\VaM\\vam_palimor.exe")}},
        {kVolume, std::pair{kVolume, std::string()}},
        // Without the backslash after the brace: the root all the same.
        {kVolume.substr(0, kVolume.size() - 1), std::pair{kVolume, std::string()}},
        {kVolume + "\xc3\x9c\x62\x65r \xe6\x97\xa5", std::pair{kVolume, std::string("\xc3\x9c\x62\x65r \xe6\x97\xa5")}},
        // Other forms are no volume GUID path.
        {"\\\\?\\C:\\Games\\VaM", std::nullopt},
        {"C:\\Games\\VaM", std::nullopt},
        {"\\Device\\HarddiskVolume3\\Games", std::nullopt},
        {"\\\\?\\Volume{}\\Games", std::nullopt},
        {"\\\\?\\Volume{6f2b1c3e", std::nullopt},
        {"\\\\?\\Volume{6f2b1c3e}Games", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto split = split_volume_guid_path(c.path);
        ASSERT_EQ(split.has_value(), c.expected.has_value()) << c.path;
        if (!split) continue;
        EXPECT_EQ(split->volume, c.expected->first) << c.path;
        EXPECT_EQ(split->inside, c.expected->second) << c.path;
    }
}

TEST(FinalPath, ChoiceAmongTheAnswers) {
    const std::string written = "R:\\Link to VaM\\vam_palimor.exe";
    struct Case {
        std::string name;
        FinalPathAnswers answers;
        std::string path;
        FinalPathSource source;
    };
    const std::vector<Case> cases{
        {"the DOS name wins over everything",
         {"C:\\Games\\VaM\\vam_palimor.exe", kVolume + "x", {"D:\\"}, written},
         "C:\\Games\\VaM\\vam_palimor.exe",
         FinalPathSource::dos_name},
        {"a share's DOS name",
         {"\\\\server\\share\\VaM", std::nullopt, {}, written},
         "\\\\server\\share\\VaM",
         FinalPathSource::dos_name},
        {"RAM disk: GUID path behind its drive letter",
         {std::nullopt, kVolume + "Games\\VaM\\vam_palimor.exe", {"R:\\"}, written},
         "R:\\Games\\VaM\\vam_palimor.exe",
         FinalPathSource::volume_mount_path},
        {"the first of several mount paths",
         {std::nullopt, kVolume + "VaM", {"C:\\Mounts\\Ram\\", "R:\\"}, written},
         "C:\\Mounts\\Ram\\VaM",
         FinalPathSource::volume_mount_path},
        {"the volume's root behind a drive letter keeps its backslash",
         {std::nullopt, kVolume, {"R:\\"}, written},
         "R:\\",
         FinalPathSource::volume_mount_path},
        {"the volume's root behind a folder loses it",
         {std::nullopt, kVolume, {"C:\\Mounts\\Ram\\"}, written},
         "C:\\Mounts\\Ram",
         FinalPathSource::volume_mount_path},
        {"a mount path without its backslash",
         {std::nullopt, kVolume + "VaM", {"R:"}, written},
         "R:\\VaM",
         FinalPathSource::volume_mount_path},
        {"a volume without mount paths: as written",
         {std::nullopt, kVolume + "VaM\\vam_palimor.exe", {}, written},
         written,
         FinalPathSource::as_written},
        {"both queries failed: as written",
         {std::nullopt, std::nullopt, {}, written},
         written,
         FinalPathSource::as_written},
        {"a GUID answer of another form: as written",
         {std::nullopt, "\\Device\\HarddiskVolume7\\VaM", {"R:\\"}, written},
         written,
         FinalPathSource::as_written},
    };
    for (const Case& c : cases) {
        const auto chosen = choose_final_path(c.answers);
        EXPECT_EQ(chosen.path, c.path) << c.name;
        EXPECT_EQ(chosen.source, c.source) << c.name;
    }
}
