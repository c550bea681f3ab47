#include "run_frame/result.hpp"

#include "run_frame/text.hpp"

namespace run_frame {

json ReturnResult::to_dict() const {
    json map = json::object();
    map["success"] = success;
    map["data"] = data;
    map["error"] = error;
    return map;
}

std::string ReturnResult::text_form() const { return run_frame::text_form(to_dict()); }

std::string result_line(const ReturnResult& result) {
    // ASCII only, so that any console code page reads the line unchanged.
    return result.to_dict().dump(-1, ' ', true, json::error_handler_t::replace) + "\n";
}

namespace {

[[noreturn]] void end_with(const ReturnResult& result, TruncatingLogger& logger) {
    if (result.success) {
        logger.info(result.text_form());
    } else {
        logger.error(result.text_form());
    }
    RunEnded ended;
    ended.status = 0;
    ended.out_text = result_line(result);
    if (logger.has_file_output()) logger.flush();
    throw ended;
}

}  // namespace

void return_success(json data, TruncatingLogger& logger) {
    ReturnResult result;
    result.success = true;
    result.data = std::move(data);
    result.error = false;
    end_with(result, logger);
}

void return_failure(json error, json data, TruncatingLogger& logger) {
    ReturnResult result;
    result.success = false;
    result.data = std::move(data);
    result.error = std::move(error);
    end_with(result, logger);
}

}  // namespace run_frame
