// Windows backend of the append-only file: every write goes to the end, and
// other processes may read (or append to) the log while it is open.
#include "platform/detail/windows.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/append_file.hpp"
#include "platform/fs.hpp"

namespace platform {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, DWORD error) {
    throw FsError("[WinError " + std::to_string(error) + "] " + detail::error_text(error) + ": '" + path + "' (" +
                  what + ")");
}

HANDLE as_handle(long long value) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)); }

}  // namespace

void AppendFile::open(const std::string& path) {
    close();
    // FILE_APPEND_DATA without FILE_WRITE_DATA: the system puts each write at
    // the end of the file.
    HANDLE handle = ::CreateFileW(detail::long_path(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) fail("open for appending", path, ::GetLastError());
    handle_ = static_cast<long long>(reinterpret_cast<intptr_t>(handle));
    path_ = path;
}

void AppendFile::append(std::string_view bytes) {
    if (!is_open()) fail("append", path_, ERROR_INVALID_HANDLE);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        DWORD n = 0;
        if (!::WriteFile(as_handle(handle_), bytes.data() + written, chunk, &n, nullptr)) {
            fail("append", path_, ::GetLastError());
        }
        written += n;
    }
}

void AppendFile::close() noexcept {
    if (is_open()) ::CloseHandle(as_handle(handle_));
    handle_ = kClosed;
}

}  // namespace platform
