// POSIX backend of the file-system facility.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "platform/fs.hpp"
#include "platform/paths.hpp"

namespace platform {

namespace {

// `what` is a plain C string so that nothing between the failing call and the
// read of errno can allocate and disturb it.
[[noreturn]] void fail_with(int error, const char* what, const std::string& path) {
    throw FsError("[Errno " + std::to_string(error) + "] " + std::strerror(error) + ": '" + path + "' (" + what + ")");
}

[[noreturn]] void fail(const char* what, const std::string& path) { fail_with(errno, what, path); }

[[noreturn]] void fail2(const char* what, const std::string& a, const std::string& b) {
    const int error = errno;
    throw FsError("[Errno " + std::to_string(error) + "] " + std::strerror(error) + ": '" + a + "' -> '" + b + "' (" +
                  what + ")");
}

// Sole owner of a descriptor, closed when the object goes out of scope, also when FsError is
// thrown. A negative number means none, so the result of a failed open can be wrapped first and
// tested afterwards.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor over so that the caller can close it and check the result; the -1 left
    // behind keeps the destructor from closing the same number a second time.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Continues after a short write: of 10 bytes with 4 taken, the next call offers 6 from offset 4.
// Only EINTR is retried; any other error throws and leaves what was already written in the file.
void write_all(int fd, std::string_view bytes, const std::string& path) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write", path);
        }
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::vector<std::string> list_dir(const std::string& path) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) fail("list folder", path);
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before each call: a value left by the loop body would otherwise look like a
    // failed listing.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
        errno = 0;
    }
    if (errno != 0) fail("list folder", path);
    return names;
}

std::vector<DirEntry> list_dir_entries(const std::string& path) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) fail("list folder", path);
    std::vector<DirEntry> entries;
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            // Not every file system fills d_type; a link's kind is its target's.
            const EntryKind kind = entry->d_type == DT_REG   ? EntryKind::file
                                   : entry->d_type == DT_DIR ? EntryKind::folder
                                                             : EntryKind::unknown;
            entries.push_back({name, kind});
        }
        errno = 0;
    }
    if (errno != 0) fail("list folder", path);
    return entries;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool entry_exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_link(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool has_directory_attribute(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode));
}

namespace {

FileIdentity identity_of(const struct stat& st) {
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
}

}  // namespace

FileIdentity file_identity(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) fail("stat", path);
    return identity_of(st);
}

std::optional<FileIdentity> find_file_identity(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return identity_of(st);
}

EntryStatus entry_status(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return EntryStatus{};
        fail("lstat", path);
    }
    const OwnKind kind = S_ISREG(st.st_mode)   ? OwnKind::file
                         : S_ISDIR(st.st_mode) ? OwnKind::folder
                         : S_ISLNK(st.st_mode) ? OwnKind::link
                                               : OwnKind::other;
    return EntryStatus{kind, static_cast<std::uint64_t>(st.st_nlink), identity_of(st)};
}

std::uint64_t link_count(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) fail("lstat", path);
    return static_cast<std::uint64_t>(st.st_nlink);
}

namespace {

// Every missing folder of `normal` made, from the root down; an entry in the
// way that is no folder is named.
void create_directories_from_root(const std::string& normal) {
    std::string current;
    std::size_t pos = 0;
    if (!normal.empty() && normal[0] == '/') {
        current = "/";
        pos = 1;
    }
    while (pos < normal.size()) {
        std::size_t end = normal.find('/', pos);
        if (end == std::string::npos) end = normal.size();
        current = join(current, normal.substr(pos, end - pos), '/');
        if (::mkdir(current.c_str(), 0777) != 0) {
            const int error = errno;
            // An existing folder (or a link to one) is no error; anything else
            // in the way is.
            if (error != EEXIST) fail_with(error, "create folder", current);
            if (!is_directory(current)) fail_with(ENOTDIR, "create folder", current);
        }
        pos = end + 1;
    }
}

// The folder made where its parent exists, else its parents first; true
// when it stands. Anything else is left to the walk from the root, which
// names the entry in the way.
bool create_from_nearest_parent(const std::string& normal) {
    if (normal.empty() || ::mkdir(normal.c_str(), 0777) == 0) return !normal.empty();
    if (errno != ENOENT) return false;
    const std::size_t slash = normal.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return false;
    return create_from_nearest_parent(normal.substr(0, slash)) && ::mkdir(normal.c_str(), 0777) == 0;
}

}  // namespace

void create_directories(const std::string& path) {
    if (is_directory(path)) return;
    // Mostly only the folder itself is missing: one call then, not one for
    // every folder above it.
    const std::string normal = normalise(path, '/');
    if (create_from_nearest_parent(normal)) return;
    create_directories_from_root(normal);
}

std::string read_file(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) fail("open", path);
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("read", path);
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return content;
}

void write_file(const std::string& path, std::string_view bytes) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) fail("open for writing", path);
    write_all(fd.get(), bytes, path);
    // Some file systems report a failed write only at close; the destructor would drop that
    // result, so the descriptor is released and closed here.
    if (::close(fd.release()) != 0) fail("close", path);
}

void write_text_file(const std::string& path, std::string_view text) { write_file(path, text); }

void create_new_file(const std::string& path, std::string_view bytes) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0) fail("create new file", path);
    write_all(fd.get(), bytes, path);
    if (::close(fd.release()) != 0) fail("close", path);
}

void replace_text_file(const std::string& path, std::string_view text) {
    // A fresh name beside the file, so the rename stays on its file system.
    std::random_device seed;
    std::string temporary;
    int raw = -1;
    for (int attempt = 0;; ++attempt) {
        temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(seed() % 1000000);
        raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (raw >= 0) break;
        if (errno != EEXIST || attempt == 16) fail("create new file", temporary);
    }
    Fd fd(raw);
    try {
        write_all(fd.get(), text, temporary);
        if (::close(fd.release()) != 0) fail("close", temporary);
        if (::rename(temporary.c_str(), path.c_str()) != 0) fail2("replace", temporary, path);
    } catch (const FsError&) {
        ::unlink(temporary.c_str());
        throw;
    }
}

void remove_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0) fail("remove file", path);
}

void remove_empty_dir_or_link(const std::string& path) {
    // rmdir refuses a symbolic link, even one that leads to a folder, so links go through unlink,
    // which leaves the target alone.
    if (is_link(path)) {
        if (::unlink(path.c_str()) != 0) fail("remove link", path);
        return;
    }
    if (::rmdir(path.c_str()) != 0) fail("remove folder", path);
}

namespace {

// The folder part and the name of an absolute path: what a step relative to
// the folder's handle needs.
struct Split {
    std::string folder;
    std::string name;
};

Split split_last(const std::string& path) {
    const std::string absolute = make_absolute(path);
    const std::string folder = parent_path(absolute);
    if (folder.empty()) fail_with(EBUSY, "a root folder is not removed", absolute);
    return {folder, absolute.substr(absolute.find_last_of('/') + 1)};
}

}  // namespace

void remove_entry(const std::string& path) {
    const Split split = split_last(path);
    // The folder around the entry is opened without following a link at its
    // own name: a Thin VaM swapped for a link must not lead the removal away.
    const Split around = split_last(split.folder);
    Fd above(::open(around.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (above.get() < 0) fail("open the folder above", split.folder);
    Fd parent(::openat(above.get(), around.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (parent.get() < 0) fail("open the folder around it (a link there is not followed)", split.folder);
    struct stat st;
    if (::fstatat(parent.get(), split.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) fail("lstat", path);
    if (S_ISDIR(st.st_mode)) {
        if (::unlinkat(parent.get(), split.name.c_str(), AT_REMOVEDIR) != 0) fail("remove folder", path);
    } else if (::unlinkat(parent.get(), split.name.c_str(), 0) != 0) {
        fail(S_ISLNK(st.st_mode) ? "remove link" : "remove file", path);
    }
}

void hard_link(const std::string& existing, const std::string& new_path) {
    // A symbolic link at `existing` is followed: the new name belongs to the
    // file it leads to.
    if (::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, new_path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        fail2("hard link", existing, new_path);
    }
}

namespace {

// The rest of `in` appended to `out` by reading and writing.
void copy_by_reading(int in, const std::string& src, int out, const std::string& dst) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("read", src);
        }
        if (n == 0) break;
        write_all(out, std::string_view(buffer, static_cast<std::size_t>(n)), dst);
    }
}

}  // namespace

void copy_file_keep_times(const std::string& src, const std::string& dst) {
    struct stat st;
    if (::stat(src.c_str(), &st) != 0) fail("stat", src);
    if (S_ISDIR(st.st_mode)) fail_with(EISDIR, "copy file", src);
    // Opening a pipe or a device would block or never end.
    if (!S_ISREG(st.st_mode)) fail_with(EINVAL, "copy file: not a regular file", src);
    Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) fail("open", src);
    if (::fstat(in.get(), &st) != 0) fail("stat", src);
    if (!S_ISREG(st.st_mode)) fail_with(EINVAL, "copy file: not a regular file", src);
    // A new file only: an existing name there may be another name of a file
    // of the main installation (a hard link made by a concurrent run, or the
    // source itself), and writing through it would change that file.
    Fd out(::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777));
    if (out.get() < 0) fail("create the copy", dst);
    // The kernel copies without the bytes passing through here; where it
    // cannot for these two files, the copy goes on from where it stopped by
    // reading and writing.
    for (;;) {
        const ssize_t n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, std::size_t{1} << 30, 0);
        if (n > 0) continue;
        if (n == 0) break;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF) {
            fail2("copy", src, dst);
        }
        copy_by_reading(in.get(), src, out.get(), dst);
        break;
    }
    if (::fchmod(out.get(), st.st_mode & 07777) != 0) fail("set mode", dst);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out.get(), times) != 0) fail("set times", dst);
    if (::close(out.release()) != 0) fail("close", dst);
}

void create_directory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0) fail("create folder", path);
}

EntryTimes entry_times(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) fail("stat", path);
    const auto count = [](const struct timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    return EntryTimes{count(st.st_atim), count(st.st_mtim)};
}

void set_entry_times(const std::string& path, const EntryTimes& times) {
    const auto timespec_of = [](std::int64_t ns) {
        struct timespec t;
        t.tv_sec = static_cast<time_t>(ns / 1000000000);
        t.tv_nsec = static_cast<long>(ns % 1000000000);
        if (t.tv_nsec < 0) {
            t.tv_nsec += 1000000000;
            --t.tv_sec;
        }
        return t;
    };
    const struct timespec both[2] = {timespec_of(times.access), timespec_of(times.modification)};
    if (::utimensat(AT_FDCWD, path.c_str(), both, AT_SYMLINK_NOFOLLOW) != 0) fail("set times", path);
}

void make_junction(const std::string& target, const std::string& link) {
    // A symbolic link stores its text as given, and a relative one would be read from the link's
    // own folder, not from the current one.
    const std::string absolute = make_absolute(target);
    if (::symlink(absolute.c_str(), link.c_str()) != 0) fail2("junction", link, absolute);
}

std::string resolve_links(const std::string& path) {
    const std::string absolute = make_absolute(path);
    // Walk up to the longest leading part that exists, resolve it, and put the
    // part that does not exist yet back behind it.
    std::string head = absolute;
    std::string tail;
    for (;;) {
        std::unique_ptr<char, void (*)(void*)> resolved(::realpath(head.c_str(), nullptr), std::free);
        if (resolved) return normalise(join(resolved.get(), tail, '/'), '/');
        const int error = errno;
        // Only a missing part is a reason to go one level up; a refused access or a loop of links
        // is an error.
        if (error != ENOENT && error != ENOTDIR) fail_with(error, "resolve links", head);
        const std::size_t slash = head.find_last_of('/');
        if (slash == std::string::npos || head == "/") fail_with(error, "resolve links", absolute);
        const std::string name = head.substr(slash + 1);
        // With only "/a" existing, "/a/b/c" gives the tail "c", then "b/c", while the head shrinks
        // to "/a"; the result is the resolved "/a" with "b/c" behind it.
        tail = tail.empty() ? name : join(name, tail, '/');
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
}

RunLock::RunLock(const std::string& path) : handle_(-1) {
    // The nearest existing folder above the Thin VaM: it stays while the Thin
    // VaM itself is removed and made anew, and locking it writes nothing.
    std::string folder = parent_path(make_absolute(path));
    while (!folder.empty() && !is_directory(folder)) folder = parent_path(folder);
    if (folder.empty()) folder = "/";
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) fail("lock the Thin VaM", folder);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            throw FsError("Another run is changing the Thin VaM '" + make_absolute(path) +
                          "' now; nothing was changed. Try again when it has finished.");
        }
        fail("lock the Thin VaM", folder);
    }
    handle_ = fd.release();
}

RunLock::~RunLock() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool is_same_or_inside(const std::string& path, const std::string& folder) {
    if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    if (path.size() == folder.size()) return true;
    // The match must end at a separator: "/data/ab" starts with "/data/a", but the next character
    // is "b", so it is not inside. A folder that ends in "/" brings the separator itself.
    return folder.back() == '/' || path[folder.size()] == '/';
}

}  // namespace platform
