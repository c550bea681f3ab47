// The table of a benchmark run: medians, ratios to the baselines, peak
// memory, and the targets with pass or miss.
#pragma once

#include <string>
#include <vector>

namespace bench {

// report RESULTS_DIR SIZE PACKAGES: reads RESULTS_DIR/SIZE/raw/*.json (one
// Google Benchmark output per benchmark) and RESULTS_DIR/SIZE/hyperfine.json,
// writes RESULTS_DIR/SIZE/summary.json, and prints the table, with the other
// sizes' summaries where the targets compare sizes. Returns the exit status.
int report(const std::vector<std::string>& args);

}  // namespace bench
