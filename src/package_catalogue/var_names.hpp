// Package file names: A.B.12.var is version 12 of the package A.B.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace package_catalogue {

// A signed integer of any size, held as its decimal digits.
class VarVersion {
public:
    VarVersion() = default;
    VarVersion(long long value);
    // `digits`: ASCII decimal digits, leading zeros allowed.
    static VarVersion from_digits(bool negative, std::string_view digits);

    // Plain decimal: "-" for negatives, no leading zeros, ASCII digits.
    std::string to_decimal() const;
    // Its value, when a long long holds it.
    std::optional<long long> to_integer() const;

    friend std::strong_ordering operator<=>(const VarVersion& a, const VarVersion& b);
    friend bool operator==(const VarVersion& a, const VarVersion& b) = default;

private:
    bool negative_ = false;     // never set for zero
    std::string digits_ = "0";  // no leading zeros
};

struct VarParts {
    std::string subdir;
    std::string varname;
    VarVersion version;
};

// The same parts as views into the reference itself: the catalogue splits
// every package's file name and makes no string for it.
struct VarPartViews {
    std::string_view subdir;   // a prefix of the reference
    std::string_view varname;  // a prefix of its file name
    VarVersion version;
};

// The text after the last "/" or "\", or the whole text.
std::string substr_after_last_slash(std::string_view input_string);

// Splits a reference into folder part, package name and version. Throws
// std::runtime_error("ERROR: Invalid var string") unless it ends in ".var".
VarParts get_parts_from_var_str(std::string_view var_str);
// The same split, by the same rules, as views into `var_str`.
VarPartViews get_part_views_from_var_str(std::string_view var_str);

}  // namespace package_catalogue
