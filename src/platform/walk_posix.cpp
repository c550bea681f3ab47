// POSIX backend of the folder walk: every folder opened with openat() from
// the folder above it, listed from its own descriptor, its entries examined
// with fstatat() and removed with unlinkat() relative to it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/detail/walk_tree.hpp"
#include "platform/paths.hpp"
#include "platform/walk.hpp"

namespace platform {

namespace {

FsError error_of(int error, const char* what, const std::string& path) {
    return FsError("[Errno " + std::to_string(error) + "] " + std::strerror(error) + ": '" + path + "' (" + what + ")");
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Where a folder is mounted: whether it is the root of a mount, where the
// kernel tells (Linux 5.8 and later), else its mount id.
struct MountPlace {
    dev_t device = 0;
    bool root = false;
    bool root_known = false;
    int mount_id = -1;
};

MountPlace mount_place(int fd, dev_t device) {
    MountPlace place;
    place.device = device;
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx stx;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &stx) == 0 &&
        (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)) {
        place.root_known = true;
        place.root = (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
        return place;
    }
#endif
    struct {
        struct file_handle header;
        unsigned char bytes[MAX_HANDLE_SZ];
    } handle;
    handle.header.handle_bytes = MAX_HANDLE_SZ;
    int mount_id = -1;
    if (::name_to_handle_at(fd, "", &handle.header, &mount_id, AT_EMPTY_PATH) == 0) place.mount_id = mount_id;
    return place;
}

// Another device, the root of a mount, or another mount id than the folder above.
bool is_mount_point(const MountPlace& child, const MountPlace& parent) {
    if (child.device != parent.device) return true;
    if (child.root_known) return child.root;
    return child.mount_id >= 0 && parent.mount_id >= 0 && child.mount_id != parent.mount_id;
}

class PosixFolder final : public detail::OpenFolder {
public:
    PosixFolder(Fd fd, std::string path, const struct stat& st) : fd_(std::move(fd)), path_(std::move(path)) {
        identity_ = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
        times_.access = static_cast<std::int64_t>(st.st_atim.tv_sec) * 1000000000 + st.st_atim.tv_nsec;
        times_.modification = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        device_ = st.st_dev;
    }

    const std::string& path() const override { return path_; }
    const FileIdentity& identity() const override { return identity_; }
    const EntryTimes& times() const override { return times_; }
    int fd() const { return fd_.get(); }
    dev_t device() const { return device_; }

    void remove(const WalkEntry& entry) override {
        // The walk's root is removed from the folder above it, which was not
        // listed: its entry is taken as it stands.
        const bool listed = lists(entry);
        const std::string unlisted = listed ? std::string() : std::string(entry.name);
        const char* name = listed ? entry.name.data() : unlisted.c_str();
        const bool folder =
            listed ? listed_[entry.position].real_folder : entry.kind == WalkEntry::Kind::folder && !entry.link;
        // A name that changed kind meanwhile fails here (EISDIR, ENOTDIR).
        if (::unlinkat(fd_.get(), name, folder ? AT_REMOVEDIR : 0) != 0) {
            throw error_of(errno, folder ? "remove folder" : "remove", join(path_, entry.name, '/'));
        }
    }

    // Lists the folder from its descriptor; a link is examined for what it
    // leads to. The names go into one buffer of the folder's, each followed
    // by NUL as the calls relative to the folder take them, and the entries
    // point into it once the listing is complete: no string per entry, and
    // the entries made at once in a list of their number.
    std::vector<WalkEntry> list() override {
        // Straight from the descriptor: a directory stream would cost a
        // second descriptor and three more calls for every folder. The
        // buffer is only written by the listing: not cleared first.
        constexpr std::size_t kBufferSize = std::size_t{1} << 16;
        const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
        for (;;) {
            const ssize_t got = ::getdents64(fd_.get(), buffer.get(), kBufferSize);
            if (got < 0) {
                if (errno == EINTR) continue;
                throw error_of(errno, "list folder", path_);
            }
            if (got == 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* found = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
                at += found->d_reclen;
                take(found->d_name, found->d_type);
            }
        }
        std::vector<WalkEntry> entries;
        entries.reserve(listed_.size());
        const char* name = names_.data();
        for (const Listed& entry : listed_) {
            const std::string_view view(name);
            entries.push_back(WalkEntry{view, entry.kind, entry.link, entries.size()});
            name += view.size() + 1;
        }
        return entries;
    }

    // One listed entry, its kind as the listing gives it.
    void take(const char* name, unsigned char type) {
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return;
        Listed entry;
        if (type == DT_UNKNOWN) {
            // Not every file system fills the kind in.
            struct stat st;
            if (::fstatat(fd_.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : 0;
            }
        }
        if (type == DT_REG) {
            entry.kind = WalkEntry::Kind::file;
        } else if (type == DT_DIR) {
            entry.kind = WalkEntry::Kind::folder;
            entry.real_folder = true;
        } else if (type == DT_LNK) {
            entry.link = true;
            struct stat target;
            if (::fstatat(fd_.get(), name, &target, 0) == 0) {
                entry.kind = S_ISDIR(target.st_mode)   ? WalkEntry::Kind::folder
                             : S_ISREG(target.st_mode) ? WalkEntry::Kind::file
                                                       : WalkEntry::Kind::other;
            }
        }
        names_.append(name, std::strlen(name) + 1);
        listed_.push_back(entry);
    }

    std::unique_ptr<detail::OpenFolder> open_folder(const WalkEntry& entry, const std::string& path, bool follow,
                                                    bool refuse_mount_points,
                                                    std::optional<FsError>& failure) override {
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
        // A listed name ends in NUL in the folder's names buffer; the root's does not.
        const std::string unlisted = lists(entry) ? std::string() : std::string(entry.name);
        Fd fd(::openat(fd_.get(), lists(entry) ? entry.name.data() : unlisted.c_str(), flags));
        if (fd.get() < 0) {
            // Not followed: ELOOP or ENOTDIR when it was swapped for a link or a file.
            failure = error_of(errno, "open folder", path);
            return nullptr;
        }
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) {
            failure = error_of(errno, "stat", path);
            return nullptr;
        }
        if (refuse_mount_points && is_mount_point(mount_place(fd.get(), st.st_dev), mount_place(fd_.get(), device_))) {
            throw error_of(EBUSY, "a mount point: not entered, nothing beneath it removed", path);
        }
        return std::make_unique<PosixFolder>(std::move(fd), path, st);
    }

private:
    struct Listed {
        WalkEntry::Kind kind = WalkEntry::Kind::other;
        bool link = false;
        bool real_folder = false;  // a folder itself, not a link to one
    };

    // Whether `entry` is one of this folder's listing: its name then points
    // into names_.
    bool lists(const WalkEntry& entry) const {
        const char* name = entry.name.data();
        return entry.position < listed_.size() && std::less_equal<const char*>()(names_.data(), name) &&
               std::less<const char*>()(name, names_.data() + names_.size());
    }

    Fd fd_;
    std::string path_;
    FileIdentity identity_;
    EntryTimes times_;
    dev_t device_ = 0;
    std::string names_;           // every listed name, each followed by NUL
    std::vector<Listed> listed_;  // what each listed entry is, in listing order
};

}  // namespace

void walk(const std::string& root, const WalkOptions& options, WalkVisitor& visitor) {
    const std::string absolute = make_absolute(root);
    std::string above = parent_path(absolute);
    const std::string name = above.empty() ? std::string(".") : absolute.substr(absolute.find_last_of('/') + 1);
    if (above.empty()) above = absolute;  // the root folder of the system: walked from itself
    Fd above_fd(::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (above_fd.get() < 0) {
        visitor.unlistable(root, error_of(errno, "open the folder above", root));
        return;
    }
    struct stat above_st;
    if (::fstat(above_fd.get(), &above_st) != 0) {
        visitor.unlistable(root, error_of(errno, "stat", above));
        return;
    }
    PosixFolder parent(std::move(above_fd), above, above_st);
    if (!options.follow_root_link) {
        struct stat st;
        if (::fstatat(parent.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            // The walk must never reach what a link at its root leads to.
            throw error_of(ENOTDIR, "a link at the root of the walk is not followed", root);
        }
    }
    const WalkEntry entry{name, WalkEntry::Kind::folder, false, static_cast<std::size_t>(-1)};
    detail::walk_tree(parent, entry, root, options.follow_root_link, options, visitor);
}

}  // namespace platform
