#include "platform/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace platform::utf8 {

namespace {

bool is_surrogate(char32_t point) { return point >= 0xD800 && point <= 0xDFFF; }

// One sequence read at `at`: its code point and length, or its fault.
struct Sequence {
    char32_t point = 0;
    std::size_t length = 0;
    std::optional<Fault> fault;
};

// The second byte's range is what rules out overlong forms (E0, F0),
// surrogates (ED) and values past U+10FFFF (F4); the leads C0, C1 and F5 to
// FF would only start such forms.
Sequence read_sequence(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1, std::nullopt};
    std::size_t length;
    char32_t point;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0, 0, Fault{Fault::Kind::bad_lead, at, at}};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= text.size()) return {0, 0, Fault{Fault::Kind::cut_short, at, text.size()}};
        const auto b = static_cast<unsigned char>(text[at + k]);
        const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        if (b < lo || b > hi) return {0, 0, Fault{Fault::Kind::bad_continuation, at, at + k}};
        point = (point << 6) | (b & 0x3F);
    }
    return {point, length, std::nullopt};
}

}  // namespace

std::optional<Fault> first_fault(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Most texts are mostly ASCII: such runs pass eight bytes at a time.
        while (text.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i == text.size()) break;
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const Sequence sequence = read_sequence(text, i);
        if (sequence.fault) return sequence.fault;
        i += sequence.length;
    }
    return std::nullopt;
}

std::optional<std::u32string> decode(std::string_view text) {
    std::u32string points;
    points.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Sequence sequence = read_sequence(text, i);
        if (sequence.fault) return std::nullopt;
        points.push_back(sequence.point);
        i += sequence.length;
    }
    return points;
}

std::u32string decode_replacing(std::string_view text) {
    std::u32string points;
    points.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Sequence sequence = read_sequence(text, i);
        if (sequence.fault) {
            points.push_back(kReplacement);
            ++i;
        } else {
            points.push_back(sequence.point);
            i += sequence.length;
        }
    }
    return points;
}

std::string replace_invalid(std::string_view text) {
    if (is_valid(text)) return std::string(text);
    return encode(decode_replacing(text));
}

void append(std::string& out, char32_t point) {
    if (is_surrogate(point) || point > 0x10FFFF) point = kReplacement;
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

std::string encode(std::u32string_view points) {
    std::string out;
    out.reserve(points.size());
    for (const char32_t point : points) append(out, point);
    return out;
}

std::u16string to_utf16(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (char32_t point : decode_replacing(text)) {
        if (point >= 0x10000) {
            point -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(point));
        }
    }
    return units;
}

std::string from_utf16(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            append(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else {
            append(out, unit);  // a surrogate alone becomes U+FFFD
        }
    }
    return out;
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    for (const char byte : text) count += !is_continuation(byte);
    return count;
}

std::string_view first_code_points(std::string_view text, std::size_t n) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_continuation(text[i]) && seen++ == n) return text.substr(0, i);
    }
    return text;
}

std::string_view drop_last_code_points(std::string_view text, std::size_t n) {
    std::size_t end = text.size();
    while (n > 0 && end > 0) {
        --end;
        while (end > 0 && is_continuation(text[end])) --end;
        --n;
    }
    return text.substr(0, end);
}

std::size_t code_point_end(std::string_view text, std::size_t at) {
    std::size_t end = at + 1;
    while (end < text.size() && is_continuation(text[end])) ++end;
    return end;
}

std::size_t complete_length(std::string_view bytes) {
    // The last lead byte lies at most three continuation bytes from the end.
    std::size_t start = bytes.size();
    for (int continuations = 0; continuations < 3 && start > 0; ++continuations) {
        if (!is_continuation(bytes[start - 1])) break;
        --start;
    }
    if (start == 0) return bytes.size();
    const std::size_t lead = start - 1;
    const auto byte = static_cast<unsigned char>(bytes[lead]);
    const std::size_t needed = byte >= 0xC2 && byte <= 0xDF   ? 2
                               : byte >= 0xE0 && byte <= 0xEF ? 3
                               : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                              : 0;
    return needed > bytes.size() - lead ? lead : bytes.size();
}

}  // namespace platform::utf8
