// The process shim: the real system fills the run's environment.
#include <iostream>

#include "command_entry/run_environment.hpp"
#include "platform/system.hpp"

int main(int argc, char** argv) {
    platform::prepare_standard_streams();
    command_entry::RunEnvironment env;
    env.args = platform::command_line_arguments(argc, argv);
    env.environment = platform::environment_variables();
    env.out = &std::cout;
    env.err = &std::cerr;
    env.executable_folder = platform::executable_folder();
    env.home_folder = platform::home_folder();
    env.system_drive_root = platform::system_drive_root();
    env.partitions = [] { return platform::mounted_partitions(); };
    return command_entry::run(env);
}
