// The program's process as src/main.cpp makes it, except that the drive of
// the installation is reported as the file system given first: on Linux the
// installation lies on ext4, where the program would always copy, and the
// whole-process timing of a link build needs an NTFS drive.
//
//   palimor_cli --bench-drive NTFS|exFAT [the program's options]
#include <iostream>
#include <string>
#include <vector>

#include "command_entry/process.hpp"

int main(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "--bench-drive") {
        std::cerr << "usage: palimor_cli --bench-drive NTFS|exFAT [options of vam_palimor]\n";
        return 2;
    }
    const std::string drive = argv[2];
    return command_entry::run_process(argc, argv, [&drive](command_entry::RunEnvironment& env) {
        env.args.erase(env.args.begin(), env.args.begin() + 2);
        env.partitions = [drive] { return std::vector<platform::Partition>{{"/", drive, "bench"}}; };
    });
}
