// A file that grows by appended records, each written through to the file
// before the call returns (the run log's output).
#pragma once

#include <string>
#include <string_view>

namespace platform {

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens `path` for appending, creating the file (never its folder).
    // Throws FsError with the system's description.
    void open(const std::string& path);
    bool is_open() const { return handle_ != kClosed; }
    // Appends all of `bytes`. Throws FsError; the file stays open.
    void append(std::string_view bytes);
    void close() noexcept;

private:
    static constexpr long long kClosed = -1;
    long long handle_ = kClosed;  // the platform's descriptor or handle
    std::string path_;
};

}  // namespace platform
