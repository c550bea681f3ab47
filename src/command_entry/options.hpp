// Command-line options: the option table, its parser and the CliArgs record.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "command_entry/run_environment.hpp"
#include "run_frame/constants.hpp"
#include "run_frame/records.hpp"

namespace command_entry {

// Parses env.args and reads (then deletes) the payload file. Invalid options
// and the help option throw RunEnded (status 2 with the usage on standard
// error, status 0 with the help on standard output); payload failures throw
// std::runtime_error, which run() turns into exit status 1.
run_frame::CliArgs parse_cli_arguments(const RunEnvironment& env);

}  // namespace command_entry
