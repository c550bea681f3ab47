#include "command_entry/payload.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/fs.hpp"

namespace command_entry {

using run_frame::DesiredFilesCli;
using run_frame::json;

namespace {

constexpr long long kMaxInteger = std::numeric_limits<long long>::max();
constexpr long long kMinInteger = std::numeric_limits<long long>::min();

// A payload holds lists of texts and a number. A document nested far deeper
// would exhaust the stack wherever a value is later written out or compared,
// so it is refused as no payload.
constexpr int kMaxPayloadDepth = 512;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// Counts beyond 64 bits saturate: every reader treats a count above the
// number of favourites as "all of them", so nothing changes by it.
std::optional<long long> parse_integer_text(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    std::size_t pos = begin;
    bool negative = false;
    if (pos < end && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    if (pos == end) return std::nullopt;
    unsigned long long magnitude = 0;
    bool saturated = false;
    for (; pos < end; ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9') return std::nullopt;
        if (magnitude > (std::numeric_limits<unsigned long long>::max() - 9) / 10) {
            saturated = true;
        } else {
            magnitude = magnitude * 10 + static_cast<unsigned long long>(c - '0');
        }
    }
    const unsigned long long max_magnitude = static_cast<unsigned long long>(kMaxInteger);
    if (negative) {
        if (saturated || magnitude > max_magnitude + 1) return kMinInteger;
        return magnitude == max_magnitude + 1 ? kMinInteger : -static_cast<long long>(magnitude);
    }
    if (saturated || magnitude > max_magnitude) return kMaxInteger;
    return static_cast<long long>(magnitude);
}

long long to_integer(const json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned()) {
        const auto number = value.get<unsigned long long>();
        return number > static_cast<unsigned long long>(kMaxInteger) ? kMaxInteger : static_cast<long long>(number);
    }
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        if (std::isnan(number) || std::isinf(number)) {
            throw std::runtime_error("cannot convert float " + value.dump() + " to integer");
        }
        if (number >= 9223372036854775807.0) return kMaxInteger;
        if (number <= -9223372036854775808.0) return kMinInteger;
        return static_cast<long long>(number);
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (auto number = parse_integer_text(text)) return *number;
        throw std::runtime_error("invalid literal for int() with base 10: " + value.dump());
    }
    throw std::runtime_error("int() argument must be a string, a number or a flag, not " +
                             std::string(value.type_name()) + " (" + value.dump() + ")");
}

DesiredFilesCli read_payload(const std::string& path) {
    const std::string content = platform::read_file(path);
    // The JSON reader takes a NUL byte for the end of the text and leaves
    // what follows unread; JSON text holds none.
    if (const auto nul = content.find('\0'); nul != std::string::npos) {
        throw std::runtime_error("The payload file " + path + " is not JSON text: NUL byte at offset " +
                                 std::to_string(nul));
    }
    json payload;
    try {
        payload = json::parse(content, [&](int depth, json::parse_event_t, json&) {
            if (depth > kMaxPayloadDepth) {
                throw std::runtime_error("The payload file " + path + " nests deeper than " +
                                         std::to_string(kMaxPayloadDepth) + " levels");
            }
            return true;
        });
    } catch (const json::exception& e) {
        throw std::runtime_error("The payload file " + path + " is not JSON text: " + e.what());
    }
    DesiredFilesCli record = DesiredFilesCli::from_json(payload);
    platform::remove_file(path);
    return record;
}

}  // namespace command_entry
