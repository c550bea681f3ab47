/*
 * Lists and extracts the members of a ZIP archive through libzip, turning its failures into
 * ZipError. The constructor opens the archive and archive_ holds the handle until close() sets it
 * to null; after that, listing and reading throw. A read finds the member by name, checks its
 * declared size against the caller's limit, and only then allocates and decompresses.
 */
#include <zip.h>

#include <string>

#include "platform/detail/zip_open.hpp"
#include "platform/zip_archive.hpp"

namespace platform {

ZipArchive::ZipArchive(const std::string& path) : path_(path) {
    std::string error_text;
    archive_ = detail::open_zip_for_reading(path, error_text);
    if (!archive_) throw ZipError(error_text + ": '" + path + "'");
}

ZipArchive::~ZipArchive() { close(); }

void ZipArchive::close() {
    if (archive_) {
        // zip_discard frees the handle without writing anything back. Clearing the pointer lets
        // the destructor run after an explicit close() without freeing twice.
        zip_discard(archive_);
        archive_ = nullptr;
    }
}

std::vector<std::string> ZipArchive::member_names() const {
    if (!archive_) throw ZipError("Archive is closed: '" + path_ + "'");
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    if (count < 0) throw ZipError(std::string(zip_strerror(archive_)) + ": '" + path_ + "'");
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!name) throw ZipError(std::string(zip_strerror(archive_)) + ": '" + path_ + "'");
        // The name belongs to the archive handle, so it is copied to outlive close().
        names.emplace_back(name);
    }
    return names;
}

std::string ZipArchive::read_member(const std::string& name, std::uint64_t max_size) const {
    if (!archive_) throw ZipError("Archive is closed: '" + path_ + "'");
    const zip_int64_t index = zip_name_locate(archive_, name.c_str(), ZIP_FL_ENC_GUESS);
    if (index < 0) throw ZipError("There is no item named '" + name + "' in the archive");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
        throw ZipError(std::string(zip_strerror(archive_)) + ": '" + path_ + "'");
    }
    // libzip marks in st.valid which fields it filled; without this bit st.size means nothing.
    if (!(st.valid & ZIP_STAT_SIZE)) throw ZipError("Unknown size of '" + name + "' in '" + path_ + "'");
    // The limit is inclusive: with a max_size of 100, a member of 100 bytes is read and one of 101
    // is refused before any memory is taken for it.
    if (st.size > max_size) {
        throw ZipError("Member '" + name + "' is " + std::to_string(st.size) + " bytes, more than the " +
                       std::to_string(max_size) + " bytes read");
    }
    zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (!file) throw ZipError(std::string(zip_strerror(archive_)) + ": '" + path_ + "'");
    std::string content(static_cast<std::size_t>(st.size), '\0');
    zip_uint64_t done = 0;
    // One read may return less than asked: a 10-byte member can arrive as 6 and then 4. An early
    // end leaves done short, which skips the checksum read and is reported as truncated after the
    // file is closed.
    while (done < st.size) {
        const zip_int64_t n = zip_fread(file, content.data() + done, st.size - done);
        if (n < 0) {
            // The text belongs to the open file, so it is copied before zip_fclose.
            const std::string message = zip_error_strerror(zip_file_get_error(file));
            zip_fclose(file);
            throw ZipError(message + ": '" + name + "' in '" + path_ + "'");
        }
        if (n == 0) break;
        done += static_cast<zip_uint64_t>(n);
    }
    if (done == st.size) {
        // libzip compares the checksum only when a read meets the member's
        // end; without this one a damaged member would pass as good.
        char extra;
        const zip_int64_t n = zip_fread(file, &extra, 1);
        if (n != 0) {
            const std::string message =
                n < 0 ? zip_error_strerror(zip_file_get_error(file)) : std::string("Member longer than its size");
            zip_fclose(file);
            throw ZipError(message + ": '" + name + "' in '" + path_ + "'");
        }
    }
    zip_fclose(file);
    if (done != st.size) throw ZipError("Truncated member '" + name + "' in '" + path_ + "'");
    return content;
}

}  // namespace platform
