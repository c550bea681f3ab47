// The run log: levels, lazy opening, the record layout, cutting of info
// texts, tracebacks inside handlers and a log file that cannot be written.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "fixtures/fixtures.hpp"
#include "fixtures/log_records.hpp"
#include "platform/fs.hpp"
#include "run_frame/constants.hpp"
#include "run_frame/guard.hpp"
#include "run_frame/logger.hpp"

using namespace command_entry;
using namespace run_frame;
using fixtures::LogRoot;

namespace {

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++count;
    return count;
}

std::string repeat(const std::string& unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
}

// Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 are the first bytes of
// characters. The two bytes C3 A9 count as 1, and so do the four bytes F0 9F 98 80. The text must
// be valid UTF-8.
std::size_t code_points(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

}  // namespace

TEST(RunLog, LevelsDecideWhichRecordsAreWritten) {
    struct Case {
        int level;
        std::vector<std::string> levels_written;
    };
    const std::vector<Case> cases{
        {10, {"INFO", "ERROR"}}, {20, {"INFO", "ERROR"}}, {30, {"ERROR"}}, {40, {"ERROR"}}, {50, {}}, {51, {}},
    };
    for (const auto& c : cases) {
        LogRoot root;
        std::ostringstream err;
        TruncatingLogger logger(root.log_file(), c.level, err);
        logger.info("progress");
        logger.error("problem");
        std::vector<std::string> written;
        for (const auto& record : root.records()) written.push_back(record.level);
        EXPECT_EQ(written, c.levels_written) << c.level;
        // No record passes: the file is never created.
        EXPECT_EQ(root.log_exists(), !c.levels_written.empty()) << c.level;
        EXPECT_EQ(err.str(), "") << c.level;
    }
}

TEST(RunLog, FileOpensAtTheFirstRecordAndAppends) {
    LogRoot root;
    std::ostringstream err;
    {
        // The inner scope ends the first logger before the second one opens the same file. The
        // first record must survive, which shows that opening appends and does not truncate.
        TruncatingLogger first(root.log_file(), LOGGING_LEVEL_INFO, err);
        EXPECT_FALSE(root.log_exists());
        first.info("first run");
        // Written through before info returns.
        EXPECT_EQ(root.messages(), std::vector<std::string>{"first run"});
    }
    TruncatingLogger second(root.log_file(), LOGGING_LEVEL_INFO, err);
    second.info("second run");
    // The text contains percent signs and a line break. It must arrive unchanged, so a message is
    // not treated as a format string, and both lines belong to one record.
    second.error("100% %(message)s\nsecond line");
    const auto records = root.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message, "first run");
    EXPECT_EQ(records[1].message, "second run");
    EXPECT_EQ(records[2].level, "ERROR");
    EXPECT_EQ(records[2].message, "100% %(message)s\nsecond line");
    // Reads the raw file because the parsed records do not show the prefix that starts the line.
    EXPECT_EQ(fixtures::read_file(root.log_file()).rfind("[LOGGER B] ", 0), 0u);
}

TEST(RunLog, InfoTextsBeyondFiveThousandCodePointsAreCut) {
    struct Case {
        std::string name;
        std::string text;
        std::string expected;
    };
    const std::string ascii = repeat("a", 5000);
    // Would be far over the limit if bytes were counted, yet it must stay whole. The emoji in last
    // place also shows that a character of four bytes at the limit is not split.
    const std::string wide = repeat("\xc3\xa9", 4999) + "\xf0\x9f\x98\x80";  // 5000 code points, 10002 bytes
    // A cut keeps the first 5000 code points and adds the marker after them. In the last case
    // 12000 characters are reduced to 5000, which is "xy" 2500 times.
    const std::vector<Case> cases{
        {"exactly 5000", ascii, ascii},
        {"5001", ascii + "b", ascii + "... [Truncated]"},
        {"5000 wide", wide, wide},
        {"5001 wide", wide + "\xc3\xa9", wide + "... [Truncated]"},
        {"much longer", repeat("xy", 6000), repeat("xy", 2500) + "... [Truncated]"},
    };
    for (const auto& c : cases) {
        LogRoot root;
        std::ostringstream err;
        TruncatingLogger logger(root.log_file(), LOGGING_LEVEL_DEBUG, err);
        logger.info(c.text);
        const auto messages = root.messages();
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0], c.expected) << c.name;
    }
    // The marker has 15 characters and comes on top of the limit: 5000 + 15 = 5015. A cut text is
    // therefore longer than 5000.
    EXPECT_EQ(code_points(truncate_message(ascii + "b")), 5015u);
}

// The text is four times the limit for info texts and must still be written in full, so that no
// detail of an error is lost.
TEST(RunLog, ErrorTextsAreNeverCut) {
    LogRoot root;
    std::ostringstream err;
    TruncatingLogger logger(root.log_file(), LOGGING_LEVEL_ERROR, err);
    const std::string text = repeat("e", 20000);
    logger.error(text);
    EXPECT_EQ(root.messages(), std::vector<std::string>{text});
}

// The same call is made before, inside and after a catch block. The logger adds the traceback by
// itself when an exception is being handled, so callers pass nothing extra, and the third call
// shows that no state lingers.
TEST(RunLog, TracebackOnlyWhileAnErrorIsHandled) {
    LogRoot root;
    std::ostringstream err;
    TruncatingLogger logger(root.log_file(), LOGGING_LEVEL_ERROR, err);
    logger.error("outside");
    try {
        throw std::invalid_argument("bad thing");
    } catch (const std::exception&) {
        logger.error("inside");
    }
    logger.error("after");
    const auto messages = root.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "outside");
    EXPECT_EQ(messages[1].rfind("inside [Traceback] ", 0), 0u) << messages[1];
    // The record must end with the thrown type and its text, although the handler catches the base
    // class. The part between the prefix and this tail is left open.
    const std::string tail = "std::invalid_argument: bad thing";
    ASSERT_GE(messages[1].size(), tail.size());
    EXPECT_EQ(messages[1].substr(messages[1].size() - tail.size()), tail) << messages[1];
    EXPECT_EQ(messages[2], "after");
}

TEST(RunLog, TracebackShowsTheStepsOutermostFirst) {
    LogRoot root;
    std::ostringstream err;
    TruncatingLogger logger(root.log_file(), LOGGING_LEVEL_DEBUG, err);
    // Both flags start with the opposite of the expected value, so each one has to be set by its
    // guard for the test to pass.
    bool inner_ok = true, outer_ok = false;
    outer_ok = guarded_log("Outer step: ", logger, [&] {
        // The inner guard logs the exception and returns false instead of passing it on. The outer
        // step therefore runs to its end and returns true, and the log holds one record for the
        // failure instead of two.
        inner_ok = guarded_log("Inner step: ", logger, [&] { throw std::runtime_error("no such file"); });
        logger.error("between");  // no error being handled here
    });
    EXPECT_FALSE(inner_ok);
    EXPECT_TRUE(outer_ok);
    const auto messages = root.messages();
    ASSERT_EQ(messages.size(), 2u);
    const std::string& record = messages[0];
    EXPECT_EQ(record.rfind("Inner step: no such file [Traceback] ", 0), 0u) << record;
    const auto outer = record.find("Outer step");
    // Starts at 1 to skip the "Inner step" that opens the record itself, and so finds the mention
    // inside the traceback.
    const auto inner = record.find("Inner step", 1);
    const auto kind = record.find("std::runtime_error: no such file");
    EXPECT_TRUE(outer != std::string::npos && inner != std::string::npos && kind != std::string::npos) << record;
    EXPECT_LT(outer, inner);
    EXPECT_LT(inner, kind);
    EXPECT_EQ(messages[1], "between");
}

// A log that cannot be written must not stop the program: the calls return normally, and three
// records lead to three reports that name the reason and the file.
TEST(RunLog, MissingLogFolderCostsOneReportPerRecord) {
    LogRoot root(/*with_log_folder=*/false);
    std::ostringstream err;
    TruncatingLogger logger(root.log_file(), LOGGING_LEVEL_INFO, err);
    logger.info("one");
    logger.error("two");
    logger.info("three");
    EXPECT_EQ(count_of(err.str(), "--- Logging error ---"), 3u) << err.str();
    // The system's words for a missing folder: ENOENT, or ERROR_PATH_NOT_FOUND on Windows.
    EXPECT_NE(err.str().find(platform::sep == '/' ? "No such file or directory" : "[WinError 3]"), std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find(root.log_file()), std::string::npos) << err.str();
    EXPECT_FALSE(platform::entry_exists(platform::join(root.path(), "VaM_Palimor_logs")));  // never created

    // Every record tries afresh: once the folder is there, records land.
    fixtures::make_dirs(platform::join(root.path(), "VaM_Palimor_logs"));
    logger.info("four");
    EXPECT_EQ(root.messages(), std::vector<std::string>{"four"});
    // The count stays at 3, so the fourth record was written without a further report.
    EXPECT_EQ(count_of(err.str(), "--- Logging error ---"), 3u);
}

// Without a file an error goes to the stream as bare text with a newline, with no prefix, level or
// report around it. Info texts are dropped.
TEST(RunLog, LogWithoutOutputShowsErrorTextsOnStandardError) {
    std::ostringstream err;
    TruncatingLogger logger = TruncatingLogger::without_output(err);
    EXPECT_FALSE(logger.has_file_output());
    logger.info("dropped");
    logger.error("plain text");
    EXPECT_EQ(err.str(), "plain text\n");
}
