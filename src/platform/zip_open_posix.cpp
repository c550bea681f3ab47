/*
 * Opens an archive read-only by its path; on failure it returns null and turns libzip's numeric
 * code into the message in error_text.
 */
#include <zip.h>

#include "platform/detail/zip_open.hpp"

namespace platform::detail {

::zip* open_zip_for_reading(const std::string& path, std::string& error_text) {
    int code = 0;
    ::zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        error_text = zip_error_strerror(&error);
        zip_error_fini(&error);
    }
    return archive;
}

}  // namespace platform::detail
