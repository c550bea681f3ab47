// Text for a console that takes UTF-16 (WriteConsoleW) while the program
// writes UTF-8 in pieces: a piece may end inside a character. Kept apart
// from the console calls so that the cut can be tried on any bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform::detail {

// The length of the longest leading part of `bytes` that ends where a UTF-8
// sequence ends: what can be converted now. The rest, at most three bytes, is
// the beginning of a sequence whose other bytes are still to come. Bytes that
// can neither begin nor continue a sequence count as complete, so the
// converter replaces them at once instead of holding them back for ever.
std::size_t complete_utf8_length(std::string_view bytes);

}  // namespace platform::detail
