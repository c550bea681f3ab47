// Opens archives through a source of our own that reads with pread() from
// one descriptor: libzip's own file source seeks and asks for the file's
// status again and again, which costs a dozen system calls per archive where
// an open, one status and a few reads do.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>

#include "platform/detail/zip_open.hpp"

namespace platform::detail {

namespace {

struct PreadSource {
    int fd = -1;
    zip_uint64_t size = 0;
    zip_uint64_t offset = 0;
    zip_error_t error;
};

zip_int64_t pread_source(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<PreadSource*>(userdata);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            source->offset = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            if (source->offset >= source->size) return 0;
            const zip_uint64_t wanted = std::min(length, source->size - source->offset);
            for (;;) {
                const ssize_t n = ::pread(source->fd, data, wanted, static_cast<off_t>(source->offset));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    zip_error_set(&source->error, ZIP_ER_READ, errno);
                    return -1;
                }
                source->offset += static_cast<zip_uint64_t>(n);
                return n;
            }
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = source->size;
            st->comp_size = source->size;
            st->comp_method = ZIP_CM_STORE;
            st->encryption_method = ZIP_EM_NONE;
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&source->error, data, length);
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t offset =
                zip_source_seek_compute_offset(source->offset, source->size, data, length, &source->error);
            if (offset < 0) return -1;
            source->offset = static_cast<zip_uint64_t>(offset);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(source->offset);
        case ZIP_SOURCE_ACCEPT_EMPTY:
            // An empty file is no archive, as for libzip's own file source.
            return 0;
        case ZIP_SOURCE_FREE:
            if (source->fd >= 0) ::close(source->fd);
            zip_error_fini(&source->error);
            delete source;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_FREE, ZIP_SOURCE_ACCEPT_EMPTY, -1);
        default:
            zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

std::string text_of(int zip_code, int system_code) {
    zip_error_t error;
    zip_error_init(&error);
    zip_error_set(&error, zip_code, system_code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

::zip* open_zip_for_reading(const std::string& path, std::string& error_text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // The answers of libzip's own opening of a path.
        error_text = errno == ENOENT ? text_of(ZIP_ER_NOENT, 0) : text_of(ZIP_ER_OPEN, errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error_text = text_of(ZIP_ER_READ, errno);
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        // A folder or a device: libzip's own file source does not take it either.
        error_text = text_of(ZIP_ER_OPNOTSUPP, 0);
        ::close(fd);
        return nullptr;
    }
    auto* state = new PreadSource;
    state->fd = fd;
    state->size = static_cast<zip_uint64_t>(st.st_size);
    zip_error_init(&state->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(pread_source, state, &error);
    if (!source) {
        error_text = zip_error_strerror(&error);
        zip_error_fini(&error);
        pread_source(state, nullptr, 0, ZIP_SOURCE_FREE);
        return nullptr;
    }
    ::zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        error_text = zip_error_strerror(&error);
        zip_source_free(source);
    }
    zip_error_fini(&error);
    return archive;
}

}  // namespace platform::detail
