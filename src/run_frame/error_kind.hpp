#pragma once

#include <exception>
#include <string>

namespace run_frame {

// Readable type name of an error, for traces and reports.
std::string error_kind(const std::exception& e);

}  // namespace run_frame
