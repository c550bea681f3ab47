#include "package_catalogue/var_names.hpp"

#include <stdexcept>

namespace package_catalogue {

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

std::strong_ordering operator<=>(const VarVersion& a, const VarVersion& b) {
    if (a.negative_ != b.negative_) return a.negative_ ? std::strong_ordering::less : std::strong_ordering::greater;
    auto magnitude = a.digits_.size() != b.digits_.size() ? a.digits_.size() <=> b.digits_.size()
                                                          : a.digits_.compare(b.digits_) <=> 0;
    return a.negative_ ? 0 <=> magnitude : magnitude;
}

std::string substr_after_last_slash(std::string_view input_string) {
    const auto p = input_string.find_last_of("/\\");
    return p == std::string_view::npos ? std::string(input_string) : std::string(input_string.substr(p + 1));
}

VarParts get_parts_from_var_str(std::string_view) { throw std::runtime_error("ERROR: Invalid var string"); }

}  // namespace package_catalogue
