// The process shim: the real system fills the run's environment.
#include <exception>
#include <iostream>

#include "command_entry/run_environment.hpp"
#include "platform/system.hpp"
#include "run_frame/error_kind.hpp"

int main(int argc, char** argv) {
    command_entry::RunEnvironment env;
    try {
        platform::prepare_standard_streams();
        env.args = platform::command_line_arguments(argc, argv);
        env.environment = platform::environment_variables();
        platform::settle_time_zone();
        env.out = &std::cout;
        env.err = &std::cerr;
        env.executable_folder = [] { return platform::executable_folder(); };
        env.desktop_folder = platform::desktop_folder();
        env.system_drive_root = platform::system_drive_root();
        env.partitions = [] { return platform::mounted_partitions(); };
    } catch (const std::exception& e) {
        // The process cannot even describe its surroundings: no result line.
        std::cerr << "Traceback (outermost step first):\n  main\n"
                  << run_frame::error_kind(e) << ": " << e.what() << '\n';
        return 1;
    }
    return command_entry::run(env);
}
