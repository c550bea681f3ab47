#include "run_frame/logger.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>

#include "platform/utf8.hpp"
#include "run_frame/constants.hpp"
#include "run_frame/error_kind.hpp"
#include "run_frame/result.hpp"

namespace run_frame {

namespace {

constexpr std::size_t kMaxInfoCodePoints = 5000;

std::string timestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // One thread per run, so the shared buffer of localtime is safe here.
    const std::tm* local = std::localtime(&seconds);
    char text[64] = "";
    if (local) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
    char with_millis[80];
    std::snprintf(with_millis, sizeof with_millis, "%s,%03d", text, static_cast<int>(millis));
    return with_millis;
}

// The step name without the ": " that ends every failure prefix.
std::string step_label(const std::string& prefix) {
    std::string label = prefix;
    while (!label.empty() && (label.back() == ' ' || label.back() == ':')) label.pop_back();
    return label;
}

}  // namespace

std::string truncate_message(std::string_view message) {
    const std::string_view kept = platform::utf8::first_code_points(message, kMaxInfoCodePoints);
    if (kept.size() == message.size()) return std::string(message);
    return std::string(kept) + "... [Truncated]";
}

TruncatingLogger::TruncatingLogger(std::string file_path, int level, std::ostream& err)
    : TruncatingLogger(Outputs{std::move(file_path)}, level, err) {}

TruncatingLogger::TruncatingLogger(Outputs outputs, int level, std::ostream& err)
    : file_path_(std::move(outputs.file_path)), level_(level), err_(&err) {}

TruncatingLogger TruncatingLogger::without_output(std::ostream& err) {
    // No level of its own: every record passes, and the platform's fallback
    // for a log without outputs shows warning level and above on stderr.
    return TruncatingLogger(Outputs{}, 0, err);
}

bool TruncatingLogger::writes_info() const { return LOGGING_LEVEL_INFO >= level_; }

void TruncatingLogger::info(std::string_view message) {
    if (!writes_info()) return;
    record(LOGGING_LEVEL_INFO, "INFO", truncate_message(message));
}

void TruncatingLogger::error(std::string_view message) {
    if (LOGGING_LEVEL_ERROR < level_) return;
    std::string text(message);
    if (std::current_exception()) {
        text += " [Traceback] ";
        text += traceback();
    }
    record(LOGGING_LEVEL_ERROR, "ERROR", text);
}

void TruncatingLogger::record(int level, std::string_view level_name, std::string_view message) {
    if (!file_path_) {
        if (level >= LOGGING_LEVEL_WARNING) {
            *err_ << message << '\n';
            err_->flush();
        }
        return;
    }
    std::string line = "[LOGGER B] " + timestamp() + " " + std::string(level_name) + " - ";
    line += message;
    line += '\n';
    try {
        write_to_file(line);
    } catch (const std::exception& e) {
        // The record is lost; the run goes on as if it had been written.
        *err_ << "--- Logging error ---\n"
              << error_kind(e) << ": " << e.what() << "\nCall stack (outermost step first):\n"
              << call_chain() << "Message: " << message << '\n';
        err_->flush();
    }
}

void TruncatingLogger::write_to_file(const std::string& line) {
    if (!file_.is_open()) file_.open(*file_path_);
    try {
        file_.append(line);
    } catch (const std::exception&) {
        // Open afresh at the next record.
        file_.close();
        throw;
    }
}

std::string TruncatingLogger::call_chain() const {
    std::string text = "  run\n";
    for (const auto& step : steps_) text += "  step \"" + step_label(step) + "\"\n";
    return text;
}

std::string TruncatingLogger::traceback() const {
    std::string text = "Traceback (outermost step first):\n" + call_chain();
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
        text += error_kind(e) + ": " + e.what();
    } catch (const RunEnded&) {
        text += "end of the run";
    }
    return text;
}

void TruncatingLogger::flush() {
    // Every record is written through as it is made; nothing waits here.
}

TruncatingLogger::StepScope::StepScope(TruncatingLogger& logger, std::string name) : logger_(logger) {
    logger_.steps_.push_back(std::move(name));
}

TruncatingLogger::StepScope::~StepScope() { logger_.steps_.pop_back(); }

}  // namespace run_frame
