// The payload file: the JSON object that the front end leaves for one run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "run_frame/records.hpp"

namespace command_entry {

// Reads the payload file at `path` into its record, then deletes the file.
// A file that cannot be read or holds no payload stays in place. Failures
// throw std::runtime_error, which run() turns into exit status 1: no log
// exists yet to report them in.
run_frame::DesiredFilesCli read_payload(const std::string& path);

// The payload's n_random_favs as an integer; throws std::runtime_error on a
// value that is not one.
long long to_integer(const run_frame::json& value);

// A decimal integer with an optional sign and optional blanks around it; none
// for any other text. The value of --n-random-favs is checked by it too.
std::optional<long long> parse_integer_text(std::string_view text);

}  // namespace command_entry
