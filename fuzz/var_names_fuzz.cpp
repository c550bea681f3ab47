// Package file names: any text as a reference, through the file-name split
// and the version rule.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "package_catalogue/var_names.hpp"

using package_catalogue::VarVersion;

namespace {

bool is_ascii_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz_support::as_text(data, size);

    // The file name is the end of the reference and holds no slash.
    const std::string dotvar = package_catalogue::substr_after_last_slash(input);
    FUZZ_CHECK(input.ends_with(dotvar));
    FUZZ_CHECK(dotvar.find_first_of("/\\") == std::string::npos);

    package_catalogue::VarParts parts;
    try {
        parts = package_catalogue::get_parts_from_var_str(input);
    } catch (const std::runtime_error& e) {
        FUZZ_CHECK(!input.ends_with(".var"));
        FUZZ_CHECK(std::string_view(e.what()) == "ERROR: Invalid var string");
        return 0;
    }
    FUZZ_CHECK(input.ends_with(".var"));
    // Folder part and file name put together give the reference back.
    FUZZ_CHECK(parts.subdir + dotvar == input);
    // The views the catalogue takes are the same parts, in the reference itself.
    const package_catalogue::VarPartViews views = package_catalogue::get_part_views_from_var_str(input);
    FUZZ_CHECK(views.subdir == parts.subdir && views.varname == parts.varname && views.version == parts.version);
    FUZZ_CHECK(views.subdir.data() == input.data() && views.varname.data() == input.data() + views.subdir.size());
    if (const auto value = parts.version.to_integer()) FUZZ_CHECK(VarVersion(*value) == parts.version);

    const std::string_view name_and_version = std::string_view(dotvar).substr(0, dotvar.size() - 4);
    const auto dot = name_and_version.rfind('.');
    if (dot != std::string_view::npos) {
        const std::string_view name = name_and_version.substr(0, dot);
        const std::string_view version_text = name_and_version.substr(dot + 1);
        // Either the version text stays part of the name (version 0), or the
        // name is everything before the last dot.
        if (parts.varname == name_and_version) {
            FUZZ_CHECK(parts.version == VarVersion(0));
        } else {
            FUZZ_CHECK(parts.varname == name);
        }
        if (version_text == "latest") {
            FUZZ_CHECK(parts.varname == name && parts.version == VarVersion(-1));
        }
        if (is_ascii_digits(version_text)) {
            FUZZ_CHECK(parts.varname == name);
            const auto significant = version_text.find_first_not_of('0');
            const std::string_view expected =
                significant == std::string_view::npos ? std::string_view("0") : version_text.substr(significant);
            FUZZ_CHECK(parts.version.to_decimal() == expected);
        }
    }

    // The decimal form is itself a version text that reads back as the same
    // number, and its sign agrees with the ordering.
    const std::string decimal = parts.version.to_decimal();
    const auto again = package_catalogue::get_parts_from_var_str("A." + decimal + ".var");
    FUZZ_CHECK(again.varname == "A");
    FUZZ_CHECK(again.version == parts.version);
    FUZZ_CHECK((parts.version < VarVersion(0)) == decimal.starts_with('-'));
    FUZZ_CHECK((parts.version <=> parts.version) == 0);
    return 0;
}
