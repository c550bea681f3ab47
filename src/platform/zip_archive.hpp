// Read-only access to a ZIP archive (a .var package). The archive is open for
// the lifetime of the object and closed by close() or the destructor.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct zip;

namespace platform {

class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ZipArchive {
public:
    // Opens the archive at `path`; throws ZipError when it is missing,
    // unreadable or not a ZIP archive.
    explicit ZipArchive(const std::string& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Every member name as stored (folder entries included), UTF-8.
    std::vector<std::string> member_names() const;
    // Bytes of the member named exactly `name` (letter case counts). Throws
    // ZipError when there is no such member, it cannot be read, or its
    // uncompressed size is larger than `max_size`.
    std::string read_member(const std::string& name, std::uint64_t max_size) const;
    void close();

private:
    std::string path_;
    ::zip* archive_ = nullptr;
};

}  // namespace platform
