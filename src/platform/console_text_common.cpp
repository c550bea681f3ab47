#include "platform/detail/console_text.hpp"

namespace platform::detail {

namespace {

// How many bytes the sequence that `lead` begins has; 0 when it begins none
// (ASCII counts as its own end, like a byte that is no lead).
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::size_t complete_utf8_length(std::string_view bytes) {
    // The last lead byte lies at most three continuation bytes from the end.
    std::size_t start = bytes.size();
    for (int continuations = 0; continuations < 3 && start > 0; ++continuations) {
        if (!is_continuation(static_cast<unsigned char>(bytes[start - 1]))) break;
        --start;
    }
    if (start == 0) return bytes.size();
    const std::size_t lead = start - 1;
    const std::size_t needed = sequence_length(static_cast<unsigned char>(bytes[lead]));
    return needed > bytes.size() - lead ? lead : bytes.size();
}

}  // namespace platform::detail
