// The lower case that names are compared in with ASCII words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_frame/text.hpp"

using run_frame::to_lower_for_ascii_comparison;

TEST(LowerCase, AsAFullLowerCasingGivesItWhereAsciiWordsCanTell) {
    struct Case {
        std::string name;
        std::string lower;
    };
    const std::vector<Case> cases{
        {"", ""},
        {"AddonPackages", "addonpackages"},
        {"VAM_PALIMOR.exe", "vam_palimor.exe"},
        {"@[`{ 09_-.", "@[`{ 09_-."},  // the neighbours of the letters stay
        // KELVIN SIGN, whole or in a row, at either end.
        {"AddonPac\u212Aages", "addonpackages"},
        {"\u212A\u212A", "kk"},
        {"\u212A", "k"},
        // LATIN CAPITAL LETTER I WITH DOT ABOVE: "i" and COMBINING DOT ABOVE.
        {"VAM_PAL\u0130MOR", "vam_pali\u0307mor"},
        {"\u0130", "i\u0307"},
        // Lower case outside ASCII is never equal to ASCII text: kept as it is.
        {"\u00C9\u2126\u212B\u0399", "\u00C9\u2126\u212B\u0399"},  // É, OHM, ANGSTROM, Greek IOTA
        {"k\u212AK", "kkk"},
        // Bytes that are no UTF-8, also the start of a KELVIN SIGN cut short.
        {"A\xff\xfe"
         "B",
         "a\xff\xfe"
         "b"},
        {"S\xe2\x84", "s\xe2\x84"},
        {"\xe2\x84"
         "A",
         "\xe2\x84"
         "a"},
        {"\xc4", "\xc4"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_lower_for_ascii_comparison(c.name), c.lower) << c.name;
}
