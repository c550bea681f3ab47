#include "platform/utf8.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace platform::utf8 {
namespace {

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

using Kind = Fault::Kind;

struct FaultCase {
    std::string name;
    std::string text;
    std::optional<Fault> fault;  // nothing: valid
};

std::vector<FaultCase> fault_cases() {
    const std::string ascii9 = "012345678";  // past one run of eight ASCII bytes
    return {
        // Valid: the edges of every sequence length, and NUL.
        {"empty", "", std::nullopt},
        {"ASCII", "Hello.World.1.var", std::nullopt},
        {"NUL alone and inside", std::string("a\0b\0", 4), std::nullopt},
        {"U+007F", "\x7F", std::nullopt},
        {"U+0080", "\xC2\x80", std::nullopt},
        {"U+07FF", "\xDF\xBF", std::nullopt},
        {"U+0800", "\xE0\xA0\x80", std::nullopt},
        {"U+D7FF, below the surrogates", "\xED\x9F\xBF", std::nullopt},
        {"U+E000, above the surrogates", "\xEE\x80\x80", std::nullopt},
        {"U+FFFD and U+FFFF", "\xEF\xBF\xBD\xEF\xBF\xBF", std::nullopt},
        {"U+10000", "\xF0\x90\x80\x80", std::nullopt},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", std::nullopt},
        {"mixed, after a long ASCII run", ascii9 + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" + ascii9, std::nullopt},
        // Bytes that cannot start a character: stray continuation bytes, the
        // leads of overlong two-byte forms, and the leads past U+10FFFF.
        {"stray 80", "\x80", Fault{Kind::bad_lead, 0, 0}},
        {"stray BF after ASCII", "ab\xBF", Fault{Kind::bad_lead, 2, 2}},
        {"second continuation too many", "\xC3\xA9\xA9", Fault{Kind::bad_lead, 2, 2}},
        {"C0 80, overlong NUL", "\xC0\x80", Fault{Kind::bad_lead, 0, 0}},
        {"C1 BF, overlong U+007F", "\xC1\xBF", Fault{Kind::bad_lead, 0, 0}},
        {"F5, past U+10FFFF", "\xF5\x80\x80\x80", Fault{Kind::bad_lead, 0, 0}},
        {"FE", "\xFE", Fault{Kind::bad_lead, 0, 0}},
        {"FF after a long ASCII run", ascii9 + "\xFF", Fault{Kind::bad_lead, 9, 9}},
        // A second byte outside what the lead allows.
        {"E0 80 80, overlong U+0000", "\xE0\x80\x80", Fault{Kind::bad_continuation, 0, 1}},
        {"E0 9F BF, overlong U+07FF", "\xE0\x9F\xBF", Fault{Kind::bad_continuation, 0, 1}},
        {"F0 8F BF BF, overlong U+FFFF", "\xF0\x8F\xBF\xBF", Fault{Kind::bad_continuation, 0, 1}},
        {"ED A0 80, surrogate U+D800", "\xED\xA0\x80", Fault{Kind::bad_continuation, 0, 1}},
        {"ED BF BF, surrogate U+DFFF", "x\xED\xBF\xBF", Fault{Kind::bad_continuation, 1, 2}},
        {"F4 90 80 80, U+110000", "\xF4\x90\x80\x80", Fault{Kind::bad_continuation, 0, 1}},
        // A later byte that is no continuation byte.
        {"C3 41", "\xC3\x41", Fault{Kind::bad_continuation, 0, 1}},
        {"E2 82 41", "\xE2\x82\x41", Fault{Kind::bad_continuation, 0, 2}},
        {"F0 9F 98 C3", "\xF0\x9F\x98\xC3\xA9", Fault{Kind::bad_continuation, 0, 3}},
        {"NUL inside a sequence", std::string("\xE2\x00\x82", 3), Fault{Kind::bad_continuation, 0, 1}},
        // Cut short by the end of the text.
        {"C3 at the end", "ab\xC3", Fault{Kind::cut_short, 2, 3}},
        {"E2 82 at the end", "\xE2\x82", Fault{Kind::cut_short, 0, 2}},
        {"F0 9F 98 at the end", ascii9 + "\xF0\x9F\x98", Fault{Kind::cut_short, 9, 12}},
        // A bad second byte is found before the end: E0 80 is no cut sequence.
        {"E0 80 at the end", "\xE0\x80", Fault{Kind::bad_continuation, 0, 1}},
        // Only the first fault counts.
        {"two faults", "\xC3\xA9\x80\xFF", Fault{Kind::bad_lead, 2, 2}},
    };
}

TEST(Utf8, FirstFaultNamesKindStartAndByte) {
    for (const auto& c : fault_cases()) {
        SCOPED_TRACE(c.name + ": " + hex(c.text));
        const auto fault = first_fault(c.text);
        ASSERT_EQ(fault.has_value(), c.fault.has_value());
        EXPECT_EQ(is_valid(c.text), !c.fault.has_value());
        EXPECT_EQ(decode(c.text).has_value(), !c.fault.has_value());
        if (!fault) continue;
        EXPECT_EQ(fault->kind, c.fault->kind);
        EXPECT_EQ(fault->start, c.fault->start);
        EXPECT_EQ(fault->at, c.fault->at);
    }
}

TEST(Utf8, DecodesTheCodePointsOfValidText) {
    EXPECT_EQ(decode(""), std::u32string());
    EXPECT_EQ(decode(std::string("a\0", 2)), std::u32string(U"a\0", 2));
    EXPECT_EQ(decode("\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"),
              std::u32string({0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}));
    EXPECT_EQ(decode("J\xC3\xA9r\xC3\xB4me \xF0\x9F\x98\x80"), U"J\u00E9r\u00F4me \U0001F600");
}

// Every scalar value goes through UTF-8 and UTF-16 and comes back.
TEST(Utf8, EveryScalarValueRoundTrips) {
    std::string text;
    std::u32string points;
    for (char32_t point = 0; point <= 0x10FFFF; ++point) {
        if (point == 0xD800) point = 0xE000;
        std::string one;
        append(one, point);
        const auto back = decode(one);
        ASSERT_TRUE(back && *back == std::u32string(1, point))
            << std::hex << static_cast<std::uint32_t>(point) << ": " << hex(one);
        ASSERT_EQ(one.size(), point < 0x80      ? 1u
                              : point < 0x800   ? 2u
                              : point < 0x10000 ? 3u
                                                : 4u)
            << std::hex << static_cast<std::uint32_t>(point);
        text += one;
        points += point;
    }
    EXPECT_EQ(encode(points), text);
    EXPECT_EQ(decode(text), points);
    const std::u16string units = to_utf16(text);
    EXPECT_EQ(units.size(), points.size() + (0x10FFFF - 0xFFFF));  // a pair for each past U+FFFF
    EXPECT_EQ(from_utf16(units), text);
}

TEST(Utf8, EncodesWhatIsNoScalarValueAsTheReplacement) {
    for (const char32_t point : {char32_t(0xD800), char32_t(0xDBFF), char32_t(0xDC00), char32_t(0xDFFF),
                                 char32_t(0x110000), char32_t(0x7FFFFFFF), char32_t(0xFFFFFFFF)}) {
        std::string out = "x";
        append(out, point);
        EXPECT_EQ(out, "x\xEF\xBF\xBD") << std::hex << static_cast<std::uint32_t>(point);
    }
}

// One U+FFFD for each byte at which no well-formed sequence starts.
TEST(Utf8, ReplacesEachByteThatStartsNoSequence) {
    struct Case {
        std::string text;
        std::u32string points;
    };
    const char32_t R = kReplacement;
    const std::vector<Case> cases = {
        {"\xFF\xFE", {R, R}},
        {"a\x80z", {U'a', R, U'z'}},
        {"\xC0\x80", {R, R}},                // overlong: each byte
        {"\xE0\x80\x80", {R, R, R}},         // overlong
        {"\xF0\x8F\xBF\xBF", {R, R, R, R}},  // overlong
        {"\xED\xA0\x80", {R, R, R}},         // surrogate
        {"\xF4\x90\x80\x80", {R, R, R, R}},  // past U+10FFFF
        {"\xF5\x80", {R, R}},
        {"\xC3", {R}},                   // cut short
        {"\xE2\x82", {R, R}},            // cut short: not one U+FFFD
        {"\xF0\x9F\x98", {R, R, R}},     // cut short
        {"\xE2\x82\x41", {R, R, U'A'}},  // a valid byte after a cut sequence is kept
        {"\xE2\xC3\xA9", {R, 0xE9}},     // and so is a valid sequence
        {"\xC3\xA9\xA9", {0xE9, R}},
        {std::string("\xE2\x00", 2), {R, 0}},  // NUL survives
        {"\xF0\x9F\x98\x80\xF0\x9F\x98", {0x1F600, R, R, R}},
        {"ok \xEF\xBF\xBD", {U'o', U'k', U' ', R}},  // U+FFFD itself is valid
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.text));
        EXPECT_EQ(decode_replacing(c.text), c.points);
        const std::string replaced = replace_invalid(c.text);
        EXPECT_EQ(replaced, encode(c.points));
        EXPECT_TRUE(is_valid(replaced));
        EXPECT_EQ(from_utf16(to_utf16(c.text)), replaced);
    }
    // Valid text, NUL included, comes back byte for byte.
    for (const std::string& valid : {std::string(), std::string("a\0b", 3), std::string("\xF4\x8F\xBF\xBF\xC2\x80")}) {
        EXPECT_EQ(replace_invalid(valid), valid) << hex(valid);
    }
}

TEST(Utf8, ToUtf16MakesSurrogatePairsPastTheBasicPlane) {
    struct Case {
        std::string text;
        std::u16string units;
    };
    const std::vector<Case> cases = {
        {"", u""},
        {std::string("a\0", 2), std::u16string(u"a\0", 2)},
        {"\xEF\xBF\xBF", {0xFFFF}},
        {"\xF0\x90\x80\x80", {0xD800, 0xDC00}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
        {"C:\\\xE3\x83\x93\\\xF0\x9D\x84\x9E", {u'C', u':', u'\\', 0x30D3, u'\\', 0xD834, 0xDD1E}},
        // An encoded surrogate is no UTF-8 and never becomes a unit.
        {"\xED\xA0\xBD\xED\xB8\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xF0\x9F\x98", {0xFFFD, 0xFFFD, 0xFFFD}},
    };
    for (const auto& c : cases) EXPECT_EQ(to_utf16(c.text), c.units) << hex(c.text);
}

TEST(Utf8, FromUtf16ReplacesEachSurrogateOutsideAPair) {
    struct Case {
        std::string name;
        std::u16string units;
        std::string text;
    };
    const std::string R = "\xEF\xBF\xBD";
    const std::vector<Case> cases = {
        {"empty", u"", ""},
        {"NUL", std::u16string(1, 0), std::string(1, '\0')},
        {"BMP edges",
         {0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF},
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
        {"pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"highest pair", {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
        {"high at the end", {u'a', 0xD83D}, "a" + R},
        {"high before a letter", {0xD83D, u'a'}, R + "a"},
        {"low alone", {0xDE00}, R},
        {"low before high", {0xDC00, 0xD800}, R + R},
        {"two highs, then a low", {0xD83D, 0xD83D, 0xDE00}, R + "\xF0\x9F\x98\x80"},
        {"pair, then a low", {0xD83D, 0xDE00, 0xDE00}, "\xF0\x9F\x98\x80" + R},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = from_utf16(c.units);
        EXPECT_EQ(text, c.text) << hex(text);
        EXPECT_TRUE(is_valid(text));
    }
}

// Counting and cutting take every byte that is not 10xxxxxx as a code point's
// start, whatever the bytes around it; the edges are the texts that start with
// continuation bytes.
TEST(Utf8, CodePointsByLeadBytes) {
    struct Case {
        std::string text;
        std::size_t count;
        std::vector<std::string> first;      // first_code_points for n = 0, 1, 2
        std::vector<std::string> drop_last;  // drop_last_code_points for n = 0, 1, 2
        std::vector<std::string> pieces;     // cut by code_point_end from the start
    };
    const std::vector<Case> cases = {
        {"", 0, {"", "", ""}, {"", "", ""}, {}},
        {"ab", 2, {"", "a", "ab"}, {"ab", "a", ""}, {"a", "b"}},
        {"\xC3\xA9\xF0\x9F\x98\x80z",
         3,
         {"", "\xC3\xA9", "\xC3\xA9\xF0\x9F\x98\x80"},
         {"\xC3\xA9\xF0\x9F\x98\x80z", "\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9"},
         {"\xC3\xA9", "\xF0\x9F\x98\x80", "z"}},
        // Not UTF-8: a lead without its continuation bytes still counts once,
        // an extra continuation byte stays with the code point before it.
        {"\xE2z\xFF", 3, {"", "\xE2", "\xE2z"}, {"\xE2z\xFF", "\xE2z", "\xE2"}, {"\xE2", "z", "\xFF"}},
        {"a\x80\x80", 1, {"", "a\x80\x80", "a\x80\x80"}, {"a\x80\x80", "", ""}, {"a\x80\x80"}},
        // Continuation bytes first: they count as nothing, stay before the
        // first code point, and go when more is dropped than there is.
        {"\x80\x80"
         "a",
         1,
         {"\x80\x80",
          "\x80\x80"
          "a",
          "\x80\x80"
          "a"},
         {"\x80\x80"
          "a",
          "\x80\x80", ""},
         {"\x80\x80", "a"}},
        {"\x80", 0, {"\x80", "\x80", "\x80"}, {"\x80", "", ""}, {"\x80"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.text));
        EXPECT_EQ(code_point_count(c.text), c.count);
        for (std::size_t n = 0; n < 3; ++n) {
            EXPECT_EQ(first_code_points(c.text, n), c.first[n]) << "first " << n;
            EXPECT_EQ(drop_last_code_points(c.text, n), c.drop_last[n]) << "drop_last " << n;
        }
        std::vector<std::string> pieces;
        for (std::size_t i = 0; i < c.text.size();) {
            const std::size_t end = code_point_end(c.text, i);
            pieces.push_back(c.text.substr(i, end - i));
            i = end;
        }
        EXPECT_EQ(pieces, c.pieces);
    }
}

}  // namespace
}  // namespace platform::utf8
