// The run's log: its file and the header that every run begins it with.
#pragma once

#include "command_entry/run_environment.hpp"
#include "run_frame/logger.hpp"
#include "run_frame/records.hpp"

namespace command_entry {

// The log of this run: the one log file of every run, in "VaM_Palimor_logs"
// at the root of the system drive, at the level that --logging-level names.
// Opening it creates nothing: the file opens at its first record.
run_frame::TruncatingLogger open_run_log(const run_frame::CliArgs& cli_args, const RunEnvironment& env);

// The four records that begin a run's part of the log: a separator, the
// version, the options as given (with the copy decision) and whether the
// main installation's drive is NTFS.
void write_run_header(run_frame::TruncatingLogger& logger, const run_frame::CliArgs& cli_args,
                      const run_frame::Config& config);

}  // namespace command_entry
