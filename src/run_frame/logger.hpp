// The run log: "[LOGGER B] <time> <LEVEL> - <message>" records appended to one
// UTF-8 file that is opened only when the first record passes the level.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/append_file.hpp"

namespace run_frame {

class TruncatingLogger {
public:
    // A log with one file output at `file_path` and the given level.
    TruncatingLogger(std::string file_path, int level, std::ostream& err);
    // A log with no output and no level: error records go to `err` as their
    // plain text, info records are dropped.
    static TruncatingLogger without_output(std::ostream& err);

    TruncatingLogger(TruncatingLogger&&) = default;
    TruncatingLogger& operator=(TruncatingLogger&&) = default;

    // Info record; a text longer than 5000 code points is cut and
    // "... [Truncated]" appended.
    void info(std::string_view message);
    // Error record, never cut; inside an error handler " [Traceback] " and the
    // trace of the error being handled are appended.
    void error(std::string_view message);

    bool has_file_output() const { return file_path_.has_value(); }
    void flush();
    int level() const { return level_; }
    // Whether info records pass the level: callers skip composing long texts
    // that would be dropped.
    bool writes_info() const;
    const std::optional<std::string>& file_path() const { return file_path_; }

    // Names one step of the run for the trace while it is alive; guards open
    // one around their step so that a trace shows the chain of steps.
    class StepScope {
    public:
        StepScope(TruncatingLogger& logger, std::string name);
        ~StepScope();
        StepScope(const StepScope&) = delete;
        StepScope& operator=(const StepScope&) = delete;

    private:
        TruncatingLogger& logger_;
    };

private:
    struct Outputs {
        std::optional<std::string> file_path;
    };
    TruncatingLogger(Outputs outputs, int level, std::ostream& err);
    void record(int level, std::string_view level_name, std::string_view message);
    void write_to_file(const std::string& line);
    std::string call_chain() const;
    std::string traceback() const;

    std::optional<std::string> file_path_;
    int level_;
    std::ostream* err_;
    platform::AppendFile file_;  // opened at the first record that reaches it
    std::vector<std::string> steps_;
};

// The text of `message` cut to 5000 code points with "... [Truncated]".
std::string truncate_message(std::string_view message);

}  // namespace run_frame
