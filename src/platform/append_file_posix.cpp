// POSIX backend of the append-only file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/append_file.hpp"
#include "platform/fs.hpp"

namespace platform {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw FsError("[Errno " + std::to_string(error) + "] " + std::strerror(error) + ": '" + path + "' (" + what + ")");
}

}  // namespace

void AppendFile::open(const std::string& path) {
    // Closing first lets one object be opened again without leaking the earlier descriptor; if the
    // open below then fails, the object stays closed.
    close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fail("open for appending", path, errno);
    handle_ = fd;
    path_ = path;
}

void AppendFile::append(std::string_view bytes) {
    if (!is_open()) fail("append", path_, EBADF);
    std::size_t written = 0;
    // write may take fewer bytes than offered, so each round continues behind the last byte taken:
    // of 10 bytes with 4 taken, the next call offers 6 from offset 4. Empty input makes no call at
    // all.
    while (written < bytes.size()) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("append", path_, errno);
        }
        written += static_cast<std::size_t>(n);
    }
}

void AppendFile::close() noexcept {
    if (is_open()) ::close(static_cast<int>(handle_));
    handle_ = kClosed;
}

}  // namespace platform
