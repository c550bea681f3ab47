// The process shim: the real system fills the run's environment.
#include "command_entry/process.hpp"

int main(int argc, char** argv) { return command_entry::run_process(argc, argv); }
