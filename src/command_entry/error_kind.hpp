#pragma once

#include <exception>
#include <string>

namespace command_entry {

// Readable type name of an error, for traces and reports.
std::string error_kind(const std::exception& e);

}  // namespace command_entry
