#include "run_frame/text.hpp"

namespace run_frame {

std::string text_form(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// The characters outside ASCII whose full lower case holds an ASCII letter,
// in UTF-8. Their lead bytes never continue another sequence, so a match is
// always a whole character.
struct LowerCaseMapping {
    std::string_view upper;
    std::string_view lower;
};
constexpr LowerCaseMapping kNonAsciiMappings[] = {
    {"\xC4\xB0", "i\xCC\x87"},  // U+0130 -> U+0069 U+0307
    {"\xE2\x84\xAA", "k"},      // U+212A KELVIN SIGN -> U+006B
};

}  // namespace

std::string to_lower_for_ascii_comparison(std::string_view text) {
    std::string lower;
    lower.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            lower += static_cast<char>(c - 'A' + 'a');
            ++i;
            continue;
        }
        bool mapped = false;
        if (static_cast<unsigned char>(c) >= 0x80) {
            for (const LowerCaseMapping& mapping : kNonAsciiMappings) {
                if (text.substr(i).starts_with(mapping.upper)) {
                    lower += mapping.lower;
                    i += mapping.upper.size();
                    mapped = true;
                    break;
                }
            }
        }
        if (!mapped) {
            lower += c;
            ++i;
        }
    }
    return lower;
}

}  // namespace run_frame
