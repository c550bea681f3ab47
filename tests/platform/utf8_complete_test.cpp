// Where UTF-8 written in pieces can be cut for the console: complete
// characters go now, a character whose bytes have not all come yet waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf8.hpp"

using platform::utf8::complete_length;

TEST(ConsoleText, CompleteUtf8Length) {
    struct Case {
        std::string name;
        std::string bytes;
        std::size_t complete;
    };
    const std::string e_acute = "\xc3\xa9";        // 2 bytes
    const std::string check = "\xe2\x9c\x93";      // 3 bytes
    const std::string emoji = "\xf0\x9f\x98\x80";  // 4 bytes, outside the BMP
    const std::vector<Case> cases{
        {"nothing", "", 0},
        {"ASCII", "Traceback\n", 10},
        {"ends with whole characters", "x" + e_acute + check + emoji, 10},
        // Cut inside a character: its bytes so far wait.
        {"first of two", "ab\xc3", 2},
        {"first of three", "ab\xe2", 2},
        {"two of three", "ab\xe2\x9c", 2},
        {"one of four", "ab\xf0", 2},
        {"two of four", "ab\xf0\x9f", 2},
        {"three of four", "ab\xf0\x9f\x98", 2},
        {"only a cut character", "\xf0\x9f\x98", 0},
        {"after whole characters", e_acute + check + "\xe2\x9c", 5},
        // Bytes that no further byte can complete go on to the converter.
        {"a stray continuation byte", "ab\x80", 3},
        {"four continuation bytes", "\x80\x80\x80\x80", 4},
        {"a character with one continuation too many", e_acute + "\xa9", 3},
        {"no lead byte: overlong C0", "ab\xc0", 3},
        {"no lead byte: beyond U+10FFFF", "ab\xf5\x80", 4},
        {"no lead byte: FF", "ab\xff", 3},
        {"a lead byte after the cut one", "\xe2\xc3", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(complete_length(c.bytes), c.complete) << c.name;
}

// Whatever the pieces, the bytes that go out are the bytes written, and every
// piece that goes out begins and ends between characters.
TEST(ConsoleText, PiecesJoinToTheText) {
    const std::string text = "Z:\\VaM \xc3\xa9 \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 end";
    for (std::size_t piece = 1; piece <= 5; ++piece) {
        std::string held, out;
        std::vector<std::string> sent;
        for (std::size_t at = 0; at < text.size(); at += piece) {
            held += text.substr(at, piece);
            const std::size_t complete = complete_length(held);
            sent.push_back(held.substr(0, complete));
            held.erase(0, complete);
        }
        for (const std::string& s : sent) {
            out += s;
            EXPECT_EQ(complete_length(s), s.size()) << "piece " << piece << ": " << s;
            if (!s.empty()) {
                EXPECT_NE(static_cast<unsigned char>(s[0]) & 0xC0, 0x80) << "piece " << piece << ": " << s;
            }
        }
        EXPECT_EQ(held, "") << piece;
        EXPECT_EQ(out, text) << piece;
    }
}
