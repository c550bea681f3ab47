// UTF-8 text: strict validation that says where the first fault is, decoding
// with and without replacement, encoding, the conversion to UTF-16 and back,
// and counting and cutting by code points. Pure text work, so every platform
// builds it and every layer may use it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// --- strict UTF-8 -----------------------------------------------------------
// Well-formed sequences only: no overlong forms, no surrogates, nothing past
// U+10FFFF, no sequence cut short. NUL is a character like any other.

// The first fault of a text that is not UTF-8.
struct Fault {
    enum class Kind {
        bad_lead,          // a byte that cannot start a character
        bad_continuation,  // a byte that does not continue the character begun at `start`
        cut_short,         // the character begun at `start` is cut off by the end of the text
    };
    Kind kind;
    std::size_t start;  // where the character at fault begins
    std::size_t at;     // the byte at fault: `start` for bad_lead, the text's size for cut_short
};

// Nothing when the whole text is UTF-8. A sequence is read byte by byte, so a
// second byte outside what its lead allows (E0 80, ED A0, F0 8F, F4 90) is a
// bad continuation, and a sequence is cut short only when every byte it has
// is one it may have.
std::optional<Fault> first_fault(std::string_view text);

inline bool is_valid(std::string_view text) { return !first_fault(text); }

// The code points of a text, or nothing when it is not UTF-8.
std::optional<std::u32string> decode(std::string_view text);

// --- replacing what is not UTF-8 --------------------------------------------
// One rule, one U+FFFD per byte: where no well-formed sequence starts, the
// byte gives U+FFFD and reading goes on at the next byte. So E2 82 41 gives
// U+FFFD U+FFFD "A", and every byte of an overlong form, a surrogate or a cut
// sequence gives one U+FFFD. (The JSON writer's replacement, used for the log
// and the result line, takes a maximal invalid prefix as one U+FFFD instead;
// it is not this rule.)

std::u32string decode_replacing(std::string_view text);

// The text with that rule applied: the same bytes when it is UTF-8.
std::string replace_invalid(std::string_view text);

// --- encoding ---------------------------------------------------------------
// A value that is no Unicode scalar value (a surrogate, or past U+10FFFF) is
// written as U+FFFD.

void append(std::string& out, char32_t point);
std::string encode(std::u32string_view points);

// --- UTF-16 -----------------------------------------------------------------

// UTF-8 to UTF-16, by the replacement rule above; code points past U+FFFF
// become surrogate pairs.
std::u16string to_utf16(std::string_view text);

// UTF-16 to UTF-8: a surrogate pair is one code point; a surrogate that is not
// part of a pair gives one U+FFFD.
std::string from_utf16(std::u16string_view units);

// --- code points by their lead bytes ----------------------------------------
// These take every byte that is not a continuation byte (10xxxxxx) as the
// start of a code point and check nothing else, so they never fail: exact on
// UTF-8, and on other bytes they still never cut a well-formed sequence.
// Continuation bytes before the first lead byte belong to no code point.

constexpr bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::size_t code_point_count(std::string_view text);

// The text before its (n+1)-th code point: all of it when it has no more.
std::string_view first_code_points(std::string_view text, std::size_t n);

// The text before its n-th last code point: nothing when it has fewer.
std::string_view drop_last_code_points(std::string_view text, std::size_t n);

// Where the code point that starts at `at` ends: past that byte and the
// continuation bytes after it. Cutting a text with it from its start makes
// stray continuation bytes at the start a piece of their own.
std::size_t code_point_end(std::string_view text, std::size_t at);

// The length of the longest leading part of `bytes` that ends where a UTF-8
// sequence ends: what a converter that is handed text piece by piece can
// convert now. The rest, at most three bytes, begins a sequence whose other
// bytes are still to come. Bytes that can neither begin nor continue a
// sequence count as complete, so that they are replaced at once instead of
// being held back for ever.
std::size_t complete_length(std::string_view bytes);

}  // namespace platform::utf8
