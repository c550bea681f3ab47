// Opens archives by their wide path, so that any name (and a long path) works.
#include "platform/detail/windows.hpp"

#include <zip.h>

#include "platform/detail/zip_open.hpp"

namespace platform::detail {

::zip* open_zip_for_reading(const std::string& path, std::string& error_text) {
    zip_error_t error;
    zip_error_init(&error);
    const std::wstring wide = long_path(path);
    zip_source_t* source = zip_source_win32w_create(wide.c_str(), 0, -1, &error);
    ::zip* archive = nullptr;
    if (source) {
        archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!archive) zip_source_free(source);
    }
    if (!archive) error_text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return archive;
}

}  // namespace platform::detail
