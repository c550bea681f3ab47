/*
 * Turns JSON values into one-line text with U+FFFD standing for invalid UTF-8, and lowers ASCII
 * letters independently of the locale.
 */
#include "command_entry/text.hpp"

namespace command_entry {

std::string text_form(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string to_lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace command_entry
