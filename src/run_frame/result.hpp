// The result line and the end of a run.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "run_frame/logger.hpp"

namespace run_frame {

using json = nlohmann::ordered_json;

// NOLINTNEXTLINE(bugprone-exception-escape): the members' defaults do not throw.
struct ReturnResult {
    bool success = false;
    json data;
    json error = false;

    // Keys "success", "data", "error" in that order.
    json to_dict() const;
    // What the log shows for the record.
    std::string text_form() const;
};

// One line of compact JSON, non-ASCII escaped, with its line end.
std::string result_line(const ReturnResult& result);

// Thrown to end the run. It does not derive from std::exception, so no guard
// (they catch std::exception only) stops it on its way to run().
struct RunEnded {
    int status = 0;
    std::string out_text;  // written to standard output by run()
    std::string err_text;  // written to standard error by run()
};

// Both log the record, flush the log and end the run with status 0.
[[noreturn]] void return_success(json data, TruncatingLogger& logger);
[[noreturn]] void return_failure(json error, json data, TruncatingLogger& logger);

}  // namespace run_frame
