// What the process gets from the operating system besides files: arguments,
// environment, special folders, the partition list, standard streams.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace platform {

struct Partition {
    std::string mount_point;
    std::string fs_type;
    std::string device;
};

// Mounted physical partitions: mount point, file-system type, device.
std::vector<Partition> mounted_partitions();

// The folder of the running executable, links and junctions resolved.
std::string executable_folder();
// The user's home folder.
std::string home_folder();
// The user's Desktop folder. On Windows the shell's known folder, which
// OneDrive's folder backup and group policy move away from the home folder;
// "Desktop" in the home folder where the shell cannot say. On POSIX "Desktop"
// in the home folder.
std::string desktop_folder();
// Root of the system drive: "C:\" on Windows, "/" on POSIX.
std::string system_drive_root();
// The process's arguments after the program name, as UTF-8.
std::vector<std::string> command_line_arguments(int argc, char** argv);
// The process environment as UTF-8.
std::map<std::string, std::string> environment_variables();
// Puts standard output and error into byte mode (no newline translation);
// standard error on a console shows UTF-8 text as the characters it encodes.
void prepare_standard_streams();
// Settles the process's time zone once: with no zone named, the C library
// reads the system's zone file again at every conversion of a time (libzip
// converts the time of every member of every archive it opens). POSIX names
// the system's own zone file in TZ when TZ is not set; nothing on Windows.
void settle_time_zone();

}  // namespace platform
