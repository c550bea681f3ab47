// Guarded steps: a step's ordinary errors become a failure report (or, for a
// logging guard, an error record). Only std::exception is caught, so the end
// of a run (RunEnded) passes every guard unchanged.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "run_frame/logger.hpp"
#include "run_frame/result.hpp"

namespace run_frame {

// Runs `step`; an error becomes return_failure(prefix + text, "", logger),
// reported from inside the handler so that the log carries the trace.
template <typename Step>
decltype(auto) guarded(std::string_view prefix, TruncatingLogger& logger, Step&& step) {
    TruncatingLogger::StepScope scope(logger, std::string(prefix));
    try {
        return std::forward<Step>(step)();
    } catch (const std::exception& e) {
        return_failure(std::string(prefix) + e.what(), "", logger);
    }
}

// Runs `step`; an error is logged as prefix + text at error level and the run
// goes on. Returns whether the step succeeded.
template <typename Step>
bool guarded_log(std::string_view prefix, TruncatingLogger& logger, Step&& step) {
    TruncatingLogger::StepScope scope(logger, std::string(prefix));
    try {
        std::forward<Step>(step)();
        return true;
    } catch (const std::exception& e) {
        logger.error(std::string(prefix) + e.what());
        return false;
    }
}

}  // namespace run_frame
