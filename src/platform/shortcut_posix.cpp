// POSIX backend of the shortcut facility. No shell object exists here, so the
// link file is written in the published Shell Link format directly.
#include <exception>
#include <string>

#include "platform/fs.hpp"
#include "platform/shell_link_common.hpp"
#include "platform/shortcut.hpp"

namespace platform {

namespace {

// After a failed write, a file that the write created or left holding only a
// part of the link would look like a shortcut and start nothing: remove it. A
// file the write never reached (the open failed) is left as it was.
void remove_partial(const std::string& path, const std::string& bytes, bool existed) {
    try {
        if (!is_regular_file(path)) return;
        if (existed) {
            const std::string now = read_file(path);
            if (now.size() >= bytes.size() || bytes.compare(0, now.size(), now) != 0) return;
        }
        remove_file(path);
    } catch (const std::exception&) {
        // The write's own error is the one to report.
    }
}

}  // namespace

void write_shortcut(const std::string& lnk_path, const std::string& target, const std::string& arguments,
                    const std::string& working_dir) {
    const std::string bytes = encode_shell_link({target, working_dir, arguments});
    const bool existed = entry_exists(lnk_path);
    try {
        write_file(lnk_path, bytes);
    } catch (const FsError&) {
        remove_partial(lnk_path, bytes, existed);
        throw;
    }
}

}  // namespace platform
