#include "package_catalogue/var_names.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "platform/utf8.hpp"

namespace package_catalogue {

namespace {

constexpr std::string_view kVarSuffix = ".var";
constexpr std::string_view kLatest = "latest";

// Code points with the Unicode property White_Space.
constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

// The digit zero of every run of general category Nd (Unicode 16.0). Each run
// holds the ten digits zero to nine in order, so a digit's value is its
// distance from the zero of its run.
constexpr std::array<char32_t, 76> kDigitZeros = {
    0x0030,  0x0660,  0x06F0,  0x07C0,  0x0966,  0x09E6,  0x0A66,  0x0AE6,  0x0B66,  0x0BE6,  0x0C66,  0x0CE6,  0x0D66,
    0x0DE6,  0x0E50,  0x0ED0,  0x0F20,  0x1040,  0x1090,  0x17E0,  0x1810,  0x1946,  0x19D0,  0x1A80,  0x1A90,  0x1B50,
    0x1BB0,  0x1C40,  0x1C50,  0xA620,  0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30,
    0x10D40, 0x11066, 0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0, 0x116D0, 0x116DA, 0x11730,
    0x118E0, 0x11950, 0x11BF0, 0x11C50, 0x11D50, 0x11DA0, 0x11F50, 0x16130, 0x16A60, 0x16AC0, 0x16B50, 0x16D70, 0x1CCF0,
    0x1D7CE, 0x1D7D8, 0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E4F0, 0x1E5F1, 0x1E950, 0x1FBF0,
};

bool is_white_space(char32_t c) { return std::find(kWhiteSpace.begin(), kWhiteSpace.end(), c) != kWhiteSpace.end(); }

// The value of a decimal digit of any script, or nothing.
std::optional<int> digit_value(char32_t c) {
    auto it = std::upper_bound(kDigitZeros.begin(), kDigitZeros.end(), c);
    if (it == kDigitZeros.begin()) return std::nullopt;
    const char32_t zero = *(it - 1);
    if (c - zero < 10) return static_cast<int>(c - zero);
    return std::nullopt;
}

// Where the name after the last "/" or "\" starts (0 without either).
// find_last_of tests each byte against the set through a library call; this
// runs once per package of the catalogue.
std::size_t name_start(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (path[i - 1] == '/' || path[i - 1] == '\\') return i;
    }
    return 0;
}

bool is_ascii_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number rule for version texts: optional white space, optional sign,
// decimal digits of any script with single underscores between digits,
// optional white space. Nothing when the text is no number.
std::optional<VarVersion> parse_version_number(std::string_view version_text) {
    // Most versions are plain ASCII digits: the same number without decoding.
    if (is_ascii_digits(version_text)) return VarVersion::from_digits(false, version_text);
    // A text that is not UTF-8 holds no number.
    const auto decoded = platform::utf8::decode(version_text);
    if (!decoded) return std::nullopt;
    const std::u32string& s = *decoded;
    std::size_t i = 0;
    while (i < s.size() && is_white_space(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == U'+' || s[i] == U'-')) {
        negative = s[i] == U'-';
        ++i;
    }
    std::string digits;
    bool after_digit = false;  // the previous character was a digit
    for (; i < s.size(); ++i) {
        if (const auto value = digit_value(s[i])) {
            digits.push_back(static_cast<char>('0' + *value));
            after_digit = true;
        } else if (s[i] == U'_' && after_digit && i + 1 < s.size() && digit_value(s[i + 1])) {
            after_digit = false;
        } else {
            break;
        }
    }
    if (digits.empty()) return std::nullopt;
    while (i < s.size() && is_white_space(s[i])) ++i;
    if (i != s.size()) return std::nullopt;
    return VarVersion::from_digits(negative, digits);
}

}  // namespace

VarVersion::VarVersion(long long value) {
    negative_ = value < 0;
    unsigned long long magnitude = negative_ ? 0ULL - static_cast<unsigned long long>(value) : value;
    digits_ = std::to_string(magnitude);
}

VarVersion VarVersion::from_digits(bool negative, std::string_view digits) {
    VarVersion version;
    const auto first = digits.find_first_not_of('0');
    version.digits_ = first == std::string_view::npos ? "0" : std::string(digits.substr(first));
    version.negative_ = negative && version.digits_ != "0";
    return version;
}

std::string VarVersion::to_decimal() const { return (negative_ ? "-" : "") + digits_; }

std::optional<long long> VarVersion::to_integer() const {
    // 18 digits always fit; longer values go through the decimal limits.
    constexpr std::string_view kMax = "9223372036854775807";
    constexpr std::string_view kMinMagnitude = "9223372036854775808";
    if (digits_.size() > kMax.size()) return std::nullopt;
    if (digits_.size() == kMax.size() && digits_ > (negative_ ? kMinMagnitude : kMax)) return std::nullopt;
    unsigned long long magnitude = 0;
    for (const char digit : digits_) magnitude = magnitude * 10 + static_cast<unsigned long long>(digit - '0');
    return negative_ ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
}

std::strong_ordering operator<=>(const VarVersion& a, const VarVersion& b) {
    if (a.negative_ != b.negative_) return a.negative_ ? std::strong_ordering::less : std::strong_ordering::greater;
    auto magnitude = a.digits_.size() != b.digits_.size() ? a.digits_.size() <=> b.digits_.size()
                                                          : a.digits_.compare(b.digits_) <=> 0;
    return a.negative_ ? 0 <=> magnitude : magnitude;
}

std::string substr_after_last_slash(std::string_view input_string) {
    return std::string(input_string.substr(name_start(input_string)));
}

VarPartViews get_part_views_from_var_str(std::string_view var_str) {
    if (var_str.size() < kVarSuffix.size() || var_str.substr(var_str.size() - kVarSuffix.size()) != kVarSuffix) {
        throw std::runtime_error("ERROR: Invalid var string");
    }
    const std::size_t start = name_start(var_str);
    VarPartViews parts;
    parts.subdir = var_str.substr(0, start);
    const std::string_view dotvar = var_str.substr(start);
    const std::string_view name_and_version = dotvar.substr(0, dotvar.size() - kVarSuffix.size());

    // Without a dot the version text is the whole name, and the name is all
    // but its last character.
    const auto dot = name_and_version.rfind('.');
    const std::string_view name = dot == std::string_view::npos
                                      ? platform::utf8::drop_last_code_points(name_and_version, 1)
                                      : name_and_version.substr(0, dot);
    const std::string_view version_text =
        dot == std::string_view::npos ? name_and_version : name_and_version.substr(dot + 1);

    if (version_text == kLatest) {
        parts.varname = name;
        parts.version = VarVersion(-1);
    } else if (auto number = parse_version_number(version_text)) {
        parts.varname = name;
        parts.version = std::move(*number);
    } else {
        parts.varname = name_and_version;
        parts.version = VarVersion(0);
    }
    return parts;
}

VarParts get_parts_from_var_str(std::string_view var_str) {
    VarPartViews parts = get_part_views_from_var_str(var_str);
    return VarParts{std::string(parts.subdir), std::string(parts.varname), std::move(parts.version)};
}

}  // namespace package_catalogue
