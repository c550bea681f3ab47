// Small text rules shared by the commands and the thin builder.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace run_frame {

// How the log shows a record, list or map: compact JSON, bytes that are not
// UTF-8 replaced rather than failing the record.
std::string text_form(const nlohmann::ordered_json& value);

// A name in lower case as a full Unicode lower-casing gives it, for comparing
// it with lower-case ASCII words ("saves", "vam.exe", "ntfs"). Only what such
// a comparison can see is mapped: the ASCII letters, and the two characters
// outside ASCII whose lower case holds an ASCII letter (U+212A KELVIN SIGN
// gives "k"; U+0130 LATIN CAPITAL LETTER I WITH DOT ABOVE gives "i" and a
// combining dot above). Every other byte is kept: the lower case of any other
// character lies outside ASCII, as the character itself does, so the outcome
// of the comparison is the same. Bytes that are not UTF-8 are kept too.
std::string to_lower_for_ascii_comparison(std::string_view text);

}  // namespace run_frame
