// The dependency closure, pass by pass, from each package's meta.json.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "package_catalogue/catalogue.hpp"
#include "run_frame/logger.hpp"
#include "run_frame/records.hpp"

namespace package_catalogue {

class ReadsAhead;

struct Dependencies {
    explicit Dependencies(bool get_vars_w_wo_missing_deps = false, bool get_combined_dependencies_ok_missing = false,
                          bool get_missing_deps_per_var = false)
        : get_vars_w_wo_missing_deps(get_vars_w_wo_missing_deps),
          get_combined_dependencies_ok_missing(get_combined_dependencies_ok_missing),
          get_missing_deps_per_var(get_missing_deps_per_var) {}

    std::set<std::string> vars_to_link;
    std::set<std::string> vars_analyzed;
    bool get_vars_w_wo_missing_deps;
    std::set<std::string> vars_without_missing_deps;
    std::set<std::string> vars_with_missing_deps;
    bool get_combined_dependencies_ok_missing;
    std::set<std::string> dependencies_ok;
    std::set<std::string> dependencies_missing;
    bool get_missing_deps_per_var;
    std::map<std::string, std::vector<std::string>> missing_deps_per_var;
    std::vector<std::string> errors;
    // How many threads read the meta.json files side by side, ahead of the
    // passes or within each (at least one). What they read is taken up in the
    // pass's own order, so the log, the errors and the result are those of
    // one thread.
    std::size_t reader_threads = 1;
    // What read_dependencies_ahead reads; each pass takes its own from here.
    std::shared_ptr<ReadsAhead> reads_ahead;
};

// Starts reading, on deps.reader_threads threads, the meta.json of
// `vars_to_analyze` and of every package their dependencies resolve to, each
// as soon as a package naming it has been read: the passes need not wait for
// each other's reads. Nothing is logged or noted there: the passes take up
// what was read in their own order, so the log, the errors and the result
// are those of passes that read for themselves. With one thread it starts
// nothing; resetting deps.reads_ahead stops the threads.
void read_dependencies_ahead(Dependencies& deps, const std::vector<std::string>& vars_to_analyze,
                             const ScannedVars& orig_vars);

// One pass: takes up the packages not analysed yet and returns the resolved
// dependency packages found in this pass.
std::set<std::string> find_dependencies(Dependencies& deps, const std::vector<std::string>& vars_to_analyze,
                                        const ScannedVars& orig_vars, const run_frame::CliArgs& cli_args,
                                        run_frame::TruncatingLogger& logger);

}  // namespace package_catalogue
