#include "command_entry/process.hpp"

#include <exception>
#include <iostream>

#include "platform/system.hpp"
#include "run_frame/error_kind.hpp"

namespace command_entry {

int run_process(int argc, char** argv, const std::function<void(RunEnvironment&)>& adjust) {
    RunEnvironment env;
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
        if (adjust) adjust(env);
    } catch (const std::exception& e) {
        std::cerr << "Traceback (outermost step first):\n  main\n"
                  << run_frame::error_kind(e) << ": " << e.what() << '\n';
        return 1;
    }
    return run(env);
}

}  // namespace command_entry
