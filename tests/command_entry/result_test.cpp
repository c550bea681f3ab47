// The result line and the end of a run: the line's form, what the log shows
// for the record, and a report that passes every guard.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "fixtures/fixtures.hpp"
#include "fixtures/log_records.hpp"
#include "run_frame/constants.hpp"
#include "run_frame/guard.hpp"
#include "run_frame/result.hpp"

using namespace command_entry;
using namespace run_frame;
using fixtures::LogRoot;

namespace {

// Runs `report` and returns the end it throws.
template <typename Report>
RunEnded ended_by(Report&& report) {
    try {
        report();
    } catch (const RunEnded& ended) {
        return ended;
    }
    ADD_FAILURE() << "the report did not end the run";
    return RunEnded{};
}

}  // namespace

TEST(ResultLine, CompactAsciiJsonWithTheThreeKeysInOrder) {
    ReturnResult result;
    result.success = true;
    result.data = json::object();
    result.data["all_vars"] = json::array({"Sub\\J\xc3\xa9r\xc3\xb4me.Look.1.var", "A.b.2.var"});
    result.data["missing_deps"] = json::object();
    result.data["emoji"] = "\xf0\x9f\x98\x80 \"quoted\" /slash/ C:\\Games\\VaM\ttab\nline";
    result.error = false;
    const std::string line = result_line(result);

    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line only";
    for (unsigned char c : line) EXPECT_LT(c, 0x80) << "non-ASCII byte in " << line;
    EXPECT_EQ(line.rfind("{\"success\":true,\"data\":{\"all_vars\":[\"Sub\\\\J\\u00e9r\\u00f4me.Look.1.var\"", 0), 0u)
        << line;
    EXPECT_NE(line.find("\\ud83d\\ude00"), std::string::npos) << line;
    EXPECT_NE(line.find("C:\\\\Games\\\\VaM\\ttab\\nline"), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 16), ",\"error\":false}\n");

    const json parsed = json::parse(line);
    EXPECT_EQ(parsed, result.to_dict());
    std::vector<std::string> keys;
    for (const auto& [key, value] : parsed.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"success", "data", "error"}));
}

TEST(ResultLine, FailureForms) {
    struct Case {
        json error;
        json data;
        std::string line;
    };
    const std::vector<Case> cases{
        {"config_error", "ERROR: Running in C:\\VaM",
         R"({"success":false,"data":"ERROR: Running in C:\\VaM","error":"config_error"})"},
        {"Unhide files error: boom", "", R"({"success":false,"data":"","error":"Unhide files error: boom"})"},
    };
    for (const auto& c : cases) {
        std::ostringstream err;
        TruncatingLogger logger = TruncatingLogger::without_output(err);
        const RunEnded ended = ended_by([&] { return_failure(c.error, c.data, logger); });
        EXPECT_EQ(ended.status, 0);
        EXPECT_EQ(ended.out_text, c.line + "\n");
        EXPECT_EQ(ended.err_text, "");
    }
}

TEST(ReturnSuccess, LogsTheCutRecordAndKeepsTheWholeLine) {
    LogRoot root;
    std::ostringstream err;
    TruncatingLogger logger(root.log_file(), LOGGING_LEVEL_INFO, err);
    const std::string data(6000, 'd');
    const RunEnded ended = ended_by([&] { return_success(data, logger); });
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(json::parse(ended.out_text)["data"], data);

    ReturnResult record;
    record.success = true;
    record.data = data;
    const auto records = root.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, "INFO");
    EXPECT_EQ(records[0].message, record.text_form().substr(0, 5000) + "... [Truncated]");
}

TEST(ReturnFailure, LogsTheWholeRecordWithATracebackOnlyInsideAHandler) {
    LogRoot root;
    std::ostringstream err;
    TruncatingLogger logger(root.log_file(), LOGGING_LEVEL_ERROR, err);
    const std::string long_data(6000, 'f');
    const RunEnded refusal = ended_by([&] { return_failure("safe_rm_error", long_data, logger); });
    const RunEnded failure =
        ended_by([&] { guarded("Unhide files error: ", logger, [&] { throw std::runtime_error("cannot read"); }); });

    ReturnResult refused;
    refused.data = long_data;
    refused.error = "safe_rm_error";
    const auto messages = root.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], refused.text_form());  // never cut, no traceback
    EXPECT_EQ(
        messages[1].rfind(R"({"success":false,"data":"","error":"Unhide files error: cannot read"} [Traceback] )", 0),
        0u)
        << messages[1];
    EXPECT_NE(messages[1].find("std::runtime_error: cannot read"), std::string::npos);
    EXPECT_EQ(failure.out_text, R"({"success":false,"data":"","error":"Unhide files error: cannot read"})"
                                "\n");
    EXPECT_EQ(json::parse(refusal.out_text)["data"], long_data);
}

TEST(ReturnFailure, ReportFromANestedStepPassesEveryGuard) {
    LogRoot root;
    std::ostringstream err;
    TruncatingLogger logger(root.log_file(), LOGGING_LEVEL_DEBUG, err);
    bool after_report = false, outer_went_on = false;
    const RunEnded ended = ended_by([&] {
        guarded("Create thin error: ", logger, [&] {
            guarded_log("Inner step: ", logger, [&] {
                guarded("Build error: ", logger, [&] { return_failure("safe_rm_error", "refused", logger); });
                after_report = true;
            });
            outer_went_on = true;
        });
    });
    EXPECT_FALSE(after_report);
    EXPECT_FALSE(outer_went_on);
    EXPECT_EQ(ended.out_text, R"({"success":false,"data":"refused","error":"safe_rm_error"})"
                              "\n");
    // One record: no guard logged or reported the end of the run.
    EXPECT_EQ(root.messages(),
              std::vector<std::string>{R"({"success":false,"data":"refused","error":"safe_rm_error"})"});
}

TEST(ReturnSuccess, LoggingOffStillWritesTheLine) {
    LogRoot root;
    std::ostringstream err;
    TruncatingLogger logger(root.log_file(), LOGGING_LEVEL_OFF, err);
    const RunEnded ended = ended_by([&] { return_success("", logger); });
    EXPECT_EQ(ended.out_text, "{\"success\":true,\"data\":\"\",\"error\":false}\n");
    EXPECT_FALSE(root.log_exists());
    EXPECT_EQ(err.str(), "");
}
