// The table of a benchmark run: the program against the floor, whole process
// and in-process, with the plain baseline beside, peak memory, and the
// targets with pass or miss.
#pragma once

#include <string>
#include <vector>

namespace bench {

// report RESULTS_DIR SIZE PACKAGES: reads RESULTS_DIR/SIZE/raw/*.json (one
// Google Benchmark output per benchmark), RESULTS_DIR/SIZE/whole/ (hyperfine's
// exports, COMMAND-BLOCK.json, and the peak resident sizes in KiB,
// COMMAND-peak-program.txt and COMMAND-peak-floor.txt), writes
// RESULTS_DIR/SIZE/summary.json, and prints the table, with the other sizes'
// summaries where the targets compare sizes. Returns the exit status.
int report(const std::vector<std::string>& args);

}  // namespace bench
