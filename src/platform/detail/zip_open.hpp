// Opening a ZIP archive by its path in the platform's own way (wide paths on
// Windows). Internal to the platform layer.
#pragma once

#include <string>

struct zip;

namespace platform::detail {

// Opens for reading; on failure returns nullptr and sets `error_text`.
::zip* open_zip_for_reading(const std::string& path, std::string& error_text);

}  // namespace platform::detail
