#include "package_catalogue/var_names.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace package_catalogue {
namespace {

TEST(SubstrAfterLastSlash, TakesTheTextAfterEitherSlash) {
    struct Case {
        std::string input, expected;
    };
    // Both slashes count in the same path and the last of either kind decides. A path that ends in
    // a slash gives an empty name, not an error.
    const std::vector<Case> cases = {
        {"Sub/Dir\\A.B.1.var", "A.B.1.var"},
        {"Sub\\Dir/A.B.1.var", "A.B.1.var"},
        {"A.B.1.var", "A.B.1.var"},
        {"Sub\\", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(substr_after_last_slash(c.input), c.expected) << c.input;
}

// The version is held as text so that a case can expect a number too large for a built-in integer.
struct PartsCase {
    std::string reference;
    std::string subdir;
    std::string varname;
    std::string version;  // decimal form
};

// Both forms of the split: the strings, and the views into the reference
// that the catalogue takes (its folder part a prefix of the reference, its
// package name a prefix of the file name).
void expect_parts(const PartsCase& c) {
    const VarParts parts = get_parts_from_var_str(c.reference);
    EXPECT_EQ(parts.subdir, c.subdir) << c.reference;
    EXPECT_EQ(parts.varname, c.varname) << c.reference;
    EXPECT_EQ(parts.version.to_decimal(), c.version) << c.reference;

    const std::string_view reference = c.reference;
    const VarPartViews views = get_part_views_from_var_str(reference);
    EXPECT_EQ(views.subdir, c.subdir) << c.reference;
    EXPECT_EQ(views.varname, c.varname) << c.reference;
    EXPECT_EQ(views.version, parts.version) << c.reference;
    EXPECT_EQ(views.subdir.data(), reference.data()) << c.reference;
    EXPECT_EQ(views.varname.data(), reference.data() + views.subdir.size()) << c.reference;
}

TEST(GetPartsFromVarStr, NameTable) {
    // The part between the last dot and .var becomes the version if it reads as a number:
    // A.B.1.5.var gives A.B.1 and 5. If it does not, it stays in the name and the version is 0, as
    // with A.B.x7. Lower-case latest gives -1, while Latest is just text. A single underscore
    // between digits is accepted; a doubled or leading one is not. The folder keeps its closing
    // slash.
    const std::vector<PartsCase> cases = {
        {"A.B.12.var", "", "A.B", "12"},
        {"Sub\\Dir/A.B.3.var", "Sub\\Dir/", "A.B", "3"},
        {"A.B.1.5.var", "", "A.B.1", "5"},
        {"A.B.latest.var", "", "A.B", "-1"},
        {"A.B.Latest.var", "", "A.B.Latest", "0"},
        {"A.B.var", "", "A.B", "0"},
        {"A.B..var", "", "A.B.", "0"},
        {"A.B.x7.var", "", "A.B.x7", "0"},
        {"A.B.007.var", "", "A.B", "7"},
        {"A.B.-2.var", "", "A.B", "-2"},
        {"A.B.+5.var", "", "A.B", "5"},
        {"A.B.1_0.var", "", "A.B", "10"},
        {"A.B.1__0.var", "", "A.B.1__0", "0"},
        {"A.B._10.var", "", "A.B._10", "0"},
        {"A.B. 4.var", "", "A.B", "4"},
        {"A.B.- 4.var", "", "A.B.- 4", "0"},
        {"A.B.\xEF\xBC\x91\xEF\xBC\x92.var", "", "A.B", "12"},  // full-width one, two
        {"A.B.1e3.var", "", "A.B.1e3", "0"},
        {"Foo.var", "", "Foo", "0"},
        {".var", "", "", "0"},
    };
    for (const auto& c : cases) expect_parts(c);
}

TEST(GetPartsFromVarStr, NumberRuleAcrossScriptsAndWhiteSpace) {
    const std::vector<PartsCase> cases = {
        // Decimal digits of other scripts, alone and mixed.
        {"A.B.\xD9\xA3.var", "", "A.B", "3"},                          // Arabic-Indic three
        {"A.B.1\xDB\xB2.var", "", "A.B", "12"},                        // 1, Extended Arabic-Indic two
        {"A.B.\xE0\xA5\xAF_\xE0\xA5\xA6.var", "", "A.B", "90"},        // Devanagari nine, zero
        {"A.B.\xF0\x9D\x9F\x8E\xF0\x9D\x9F\xBF.var", "", "A.B", "9"},  // U+1D7CE, U+1D7FF
        {"A.B.\xF0\x9E\x97\xB1\xF0\x9E\x97\xBA.var", "", "A.B", "9"},  // Ol Onal zero, nine
        {"A.B.\xF0\x91\x9B\x9A.var", "", "A.B", "0"},                  // U+116DA, a zero
        // Not decimal digits: superscript two, vulgar half, Arabic percent.
        {"A.B.\xC2\xB2.var", "", "A.B.\xC2\xB2", "0"},
        {"A.B.\xC2\xBD.var", "", "A.B.\xC2\xBD", "0"},
        {"A.B.1\xD9\xAA.var", "", "A.B.1\xD9\xAA", "0"},
        {"A.B.0x10.var", "", "A.B.0x10", "0"},
        {"A.B.1_.var", "", "A.B.1_", "0"},
        {"A.B.-.var", "", "A.B.-", "0"},
        {"A.B.+-1.var", "", "A.B.+-1", "0"},
        {"A.B.1 2.var", "", "A.B.1 2", "0"},
        // White space before and after: tab, no-break space, ideographic space.
        {"A.B.\t-3\xC2\xA0.var", "", "A.B", "-3"},
        {"A.B.\xE3\x80\x80+8\n.var", "", "A.B", "8"},
        // U+200B is no white space.
        {"A.B.\xE2\x80\x8B"
         "8.var",
         "",
         "A.B.\xE2\x80\x8B"
         "8",
         "0"},
        // Invalid UTF-8 holds no number.
        {"A.B.\xFF"
         "1.var",
         "",
         "A.B.\xFF"
         "1",
         "0"},
        // No size limit; zero has no sign.
        {"A.B.123456789012345678901234567890.var", "", "A.B", "123456789012345678901234567890"},
        {"A.B.-000.var", "", "A.B", "0"},
        // A name without a dot.
        {"latest.var", "", "lates", "-1"},
        {"12.var", "", "1", "12"},
    };
    for (const auto& c : cases) expect_parts(c);
}

TEST(GetPartsFromVarStr, FailsUnlessTheTextEndsInDotVar) {
    for (const std::string reference : {"A.B.12.VAR", "A.B.12.var.bak", "Sub.var\\", "", "var"}) {
        try {
            get_parts_from_var_str(reference);
            ADD_FAILURE() << reference << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "ERROR: Invalid var string") << reference;
        }
        try {
            get_part_views_from_var_str(reference);
            ADD_FAILURE() << reference << " was accepted as views";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "ERROR: Invalid var string") << reference;
        }
    }
}

TEST(VarVersion, ComparesAsNumbersOfAnySize) {
    const auto v = [](const std::string& text) {
        return text[0] == '-' ? VarVersion::from_digits(true, text.substr(1)) : VarVersion::from_digits(false, text);
    };
    const std::vector<std::string> ascending = {
        "-100000000000000000000", "-12", "-3", "-1", "0", "7", "10", "18446744073709551616", "99999999999999999999999"};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    }
    EXPECT_EQ(v("007"), VarVersion(7));
    EXPECT_EQ(VarVersion::from_digits(true, "0").to_decimal(), "0");
    EXPECT_EQ(VarVersion(-9223372036854775807LL - 1).to_decimal(), "-9223372036854775808");
}

TEST(VarVersion, IntegerWhereALongLongHoldsIt) {
    const auto v = [](const std::string& text) {
        return text[0] == '-' ? VarVersion::from_digits(true, text.substr(1)) : VarVersion::from_digits(false, text);
    };
    struct Case {
        std::string text;
        std::optional<long long> value;
    };
    const std::vector<Case> cases = {
        {"0", 0},
        {"-0", 0},
        {"007", 7},
        {"-1", -1},
        {"999999999999999999", 999999999999999999LL},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", -9223372036854775807LL - 1},
        {"-9223372036854775809", std::nullopt},
        {"00000000000000000000000000042", 42},
        {"10000000000000000000", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(v(c.text).to_integer(), c.value) << c.text;
}

}  // namespace
}  // namespace package_catalogue
