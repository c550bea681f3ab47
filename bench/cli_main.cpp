// The program's process as src/main.cpp makes it, except that the drive of
// the installation is reported as the file system given first: on Linux the
// installation lies on ext4, where the program would always copy, and the
// whole-process timing of a link build needs an NTFS drive.
//
//   palimor_cli --bench-drive NTFS|exFAT [the program's options]
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "command_entry/run_environment.hpp"
#include "platform/system.hpp"
#include "run_frame/error_kind.hpp"

int main(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "--bench-drive") {
        std::cerr << "usage: palimor_cli --bench-drive NTFS|exFAT [options of vam_palimor]\n";
        return 2;
    }
    const std::string drive = argv[2];
    command_entry::RunEnvironment env;
    try {
        platform::prepare_standard_streams();
        const std::vector<std::string> all = platform::command_line_arguments(argc, argv);
        env.args.assign(all.begin() + 2, all.end());
        env.environment = platform::environment_variables();
        platform::settle_time_zone();
        env.out = &std::cout;
        env.err = &std::cerr;
        env.executable_folder = [] { return platform::executable_folder(); };
        env.desktop_folder = platform::desktop_folder();
        env.system_drive_root = platform::system_drive_root();
        env.partitions = [drive] { return std::vector<platform::Partition>{{"/", drive, "bench"}}; };
    } catch (const std::exception& e) {
        std::cerr << "Traceback (outermost step first):\n  main\n"
                  << run_frame::error_kind(e) << ": " << e.what() << '\n';
        return 1;
    }
    return command_entry::run(env);
}
