// Small text rules shared by the commands and the thin builder.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace command_entry {

// How the log shows a record, list or map: compact JSON, bytes that are not
// UTF-8 replaced rather than failing the record.
std::string text_form(const nlohmann::ordered_json& value);

// ASCII letters lowered; other bytes unchanged.
std::string to_lower_ascii(std::string text);

}  // namespace command_entry
