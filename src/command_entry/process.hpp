// The process around a run: the environment as the real system gives it.
#pragma once

#include <functional>

#include "command_entry/run_environment.hpp"

namespace command_entry {

// main's whole work: the run's environment filled from the system, changed
// by `adjust` where given (the benchmarks fake the drive's file system), then
// the run; its exit status. A system that cannot even be described ends the
// process with a trace on standard error and no result line.
int run_process(int argc, char** argv, const std::function<void(RunEnvironment&)>& adjust = {});

}  // namespace command_entry
