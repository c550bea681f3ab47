// The NTFS test: which partition holds a path, Windows and POSIX paths, and
// the partitions that the mount table gives it.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "command_entry/ntfs_probe.hpp"
#include "platform/detail/mount_table.hpp"
#include "platform/system.hpp"

using command_entry::check_ntfs;
using platform::Partition;

namespace {

struct NtfsCase {
    std::string name;
    std::string path;
    std::vector<std::pair<std::string, std::string>> partitions;  // mount point, type
    bool expected;
};

void expect_ntfs_cases(const std::vector<NtfsCase>& cases, char separator) {
    for (const auto& c : cases) {
        std::vector<Partition> partitions;
        for (const auto& [mount, type] : c.partitions) partitions.push_back(Partition{mount, type, "dev"});
        EXPECT_EQ(check_ntfs(c.path, partitions, separator), c.expected) << c.name;
    }
}

}  // namespace

TEST(CheckNtfs, WindowsPaths) {
    expect_ntfs_cases(
        {
            {"drive of another type", R"(D:\Games\VaM)", {{R"(C:\)", "NTFS"}, {R"(D:\)", "exFAT"}}, false},
            {"NTFS drive", R"(C:\Games\VaM)", {{R"(C:\)", "NTFS"}, {R"(D:\)", "exFAT"}}, true},
            {"type in lower case", R"(C:\VaM)", {{R"(C:\)", "ntfs"}}, true},
            {"type in mixed case", R"(C:\VaM)", {{R"(C:\)", "Ntfs"}}, true},
            {"drive letter case differs", R"(d:\VaM)", {{R"(D:\)", "NTFS"}}, false},
            {"empty list", R"(C:\VaM)", {}, false},
            {"innermost volume decides", R"(D:\Games\VaM)", {{R"(D:\)", "NTFS"}, {R"(D:\Games\)", "exFAT"}}, false},
            {"folder mounted from NTFS", R"(D:\Mnt\VaM)", {{R"(D:\)", "exFAT"}, {R"(D:\Mnt\)", "NTFS"}}, true},
            {"path is a mount point", R"(D:\Mnt)", {{R"(D:\)", "exFAT"}, {R"(D:\Mnt)", "NTFS"}}, true},
            {"trailing backslash probed first",
             R"(D:\Games\VaM)",
             {{R"(D:\Games)", "exFAT"}, {R"(D:\Games\)", "NTFS"}},
             true},
            {"mount point without backslash", R"(D:\Games\VaM)", {{"D:", "NTFS"}}, true},
            {"later entry replaces earlier", R"(D:\VaM)", {{R"(D:\)", "NTFS"}, {R"(D:\)", "exFAT"}}, false},
            {"a hit of another type stops the walk",
             R"(D:\Games\VaM)",
             {{R"(D:\)", "NTFS"}, {R"(D:\Games)", "FAT32"}},
             false},
            {"no partial name match", R"(D:\Gamesroom\VaM)", {{R"(D:\Games\)", "NTFS"}}, false},
        },
        '\\');
}

TEST(CheckNtfs, PosixPaths) {
    expect_ntfs_cases(
        {
            {"root file system", "/home/u/VaM", {{"/", "NTFS"}}, true},
            {"root of another type", "/home/u/VaM", {{"/", "ext4"}}, false},
            {"mounted NTFS below", "/mnt/win/VaM", {{"/", "ext4"}, {"/mnt/win", "NTFS"}}, true},
            {"inner mount of another type", "/mnt/win/VaM", {{"/", "NTFS"}, {"/mnt/win", "ext4"}}, false},
            {"no partial name match", "/mnt/windows/VaM", {{"/", "ext4"}, {"/mnt/win", "NTFS"}}, false},
            {"the root itself", "/", {{"/", "NTFS"}}, true},
            {"path is a mount point", "/mnt/win", {{"/", "ext4"}, {"/mnt/win", "NTFS"}}, true},
            {"backslash is no separator here", "/mnt/a\\b", {{"/mnt/a", "NTFS"}}, false},
        },
        '/');
}

TEST(MountTable, PhysicalFileSystemsOnlyAndNtfsDrivers) {
    const std::string filesystems = "nodev\tsysfs\nnodev\ttmpfs\nnodev\tproc\n\text4\n\tvfat\n\tfuseblk\n\tntfs3\n";
    const std::string mounts =
        "sysfs /sys sysfs rw 0 0\n"
        "/dev/sda1 / ext4 rw 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n"
        "/dev/sdb1 /mnt/win ntfs3 rw 0 0\n"
        "/dev/sdb2 /mnt/old ntfs rw 0 0\n"
        "/dev/sdc1 /media/My\\040Stick vfat rw 0 0\n"
        "host:/x /mnt/remote fuse.sshfs rw 0 0\n";
    // "ntfs" is not listed by this kernel but is still the NTFS driver's name:
    // the list is filtered first, so an unlisted type stays out.
    const auto partitions = platform::detail::parse_mount_table(mounts, filesystems);
    std::vector<std::tuple<std::string, std::string, std::string>> got;
    for (const auto& p : partitions) got.emplace_back(p.mount_point, p.fs_type, p.device);
    EXPECT_EQ(got, (std::vector<std::tuple<std::string, std::string, std::string>>{
                       {"/", "ext4", "/dev/sda1"},
                       {"/mnt/win", "NTFS", "/dev/sdb1"},
                       {"/media/My Stick", "vfat", "/dev/sdc1"},
                   }));
    const auto with_old_driver = platform::detail::parse_mount_table(mounts, filesystems + "\tntfs\n");
    ASSERT_EQ(with_old_driver.size(), 4u);
    EXPECT_EQ(with_old_driver[2].mount_point, "/mnt/old");
    EXPECT_EQ(with_old_driver[2].fs_type, "NTFS");
}
