// The floor's folder work, all relative to open folder handles: mkdirat,
// linkat and symlinkat for a link build, copy_file_range and futimens for a
// copy build, unlinkat for a removal.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "floor_build.hpp"
#include "floor_detail.hpp"

namespace bench::floor_build {

namespace {

using floor_detail::fail;
using floor_detail::Fd;

constexpr const char* kWarningFile = "__DO_NOT_DELETE_FILES_HERE__";

struct Listed {
    std::string name;
    unsigned char type;  // d_type as listed
};

// A folder's entries in listing order, "." and ".." left out.
std::vector<Listed> list(int fd, const std::string& path) {
    std::vector<Listed> entries;
    char buffer[1 << 16];
    for (;;) {
        const long n = ::getdents64(fd, buffer, sizeof buffer);
        if (n < 0) fail("list", path);
        if (n == 0) break;
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            entries.push_back({name, entry->d_type});
        }
    }
    return entries;
}

enum class Kind { file, folder, other };

// What an entry leads to, links followed.
Kind kind_of(int folder, const Listed& entry) {
    if (entry.type == DT_REG) return Kind::file;
    if (entry.type == DT_DIR) return Kind::folder;
    struct stat st;
    if (::fstatat(folder, entry.name.c_str(), &st, 0) != 0) return Kind::other;
    return S_ISREG(st.st_mode) ? Kind::file : S_ISDIR(st.st_mode) ? Kind::folder : Kind::other;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The path made absolute and normalised as text, links left as they are.
std::string absolute(const std::string& path) {
    std::string whole = path;
    if (whole.empty() || whole[0] != '/') {
        char here[4096];
        if (!::getcwd(here, sizeof here)) fail("getcwd", path);
        whole = std::string(here) + "/" + whole;
    }
    std::vector<std::string_view> parts;
    const std::string_view text(whole);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('/', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const auto part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A new file `to_name` in `to` with the content, mode and times of the file
// `from_name` in `from` (links followed).
void copy_file(int from, const std::string& from_name, int to, const std::string& to_name, const std::string& path) {
    static const mode_t mask = current_umask();
    Fd in(::openat(from, from_name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!in) fail("open", path);
    struct stat st;
    if (::fstat(in.get(), &st) != 0) fail("stat", path);
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        fail("copy (not a regular file)", path);
    }
    const mode_t mode = st.st_mode & 07777;
    Fd out(::openat(to, to_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!out) fail("create the copy of", path);
    bool in_kernel = true;
    for (;;) {
        if (in_kernel) {
            const ssize_t n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
            if (n > 0) continue;
            if (n == 0) break;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) fail("copy", path);
            in_kernel = false;  // read and write from where the kernel left off
        }
        char buffer[1 << 16];
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("read", path);
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get(), buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) fail("write", path);
            done += w;
        }
    }
    // The creation took the umask off; only then is the mode set again.
    if ((mode & mask) != 0 && ::fchmod(out.get(), mode) != 0) fail("set the mode of", path);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out.get(), times) != 0) fail("set the times of", path);
    if (::close(out.release()) != 0) fail("close", path);
}

// A folder tree copied into the new folder `name` in `to`: links followed,
// files and folders keeping their times; a folder that leads back to one
// above it ends the copy.
void copy_tree(int from, const std::string& name, int to, const std::string& path,
               std::vector<std::pair<dev_t, ino_t>>& ancestors) {
    Fd source(::openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!source) fail("open", path);
    struct stat st;
    if (::fstat(source.get(), &st) != 0) fail("stat", path);
    if (std::find(ancestors.begin(), ancestors.end(), std::make_pair(st.st_dev, st.st_ino)) != ancestors.end()) {
        errno = ELOOP;
        fail("copy (a folder that leads back above itself)", path);
    }
    if (::mkdirat(to, name.c_str(), 0777) != 0) fail("create", path);
    Fd target(::openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!target) fail("open the copy of", path);
    ancestors.push_back({st.st_dev, st.st_ino});
    for (const Listed& entry : list(source.get(), path)) {
        const std::string inner = path + "/" + entry.name;
        if (kind_of(source.get(), entry) == Kind::folder) {
            copy_tree(source.get(), entry.name, target.get(), inner, ancestors);
        } else {
            copy_file(source.get(), entry.name, target.get(), entry.name, inner);
        }
    }
    ancestors.pop_back();
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(target.get(), times) != 0) fail("set the times of", path);
}

// One item of a link build: a file as a hard link (a copy where that fails),
// anything else as a symbolic link to its absolute path.
void link_item(int from, const std::string& from_path, int to, const Listed& entry) {
    const std::string source = from_path + "/" + entry.name;
    if (kind_of(from, entry) == Kind::file) {
        if (::linkat(from, entry.name.c_str(), to, entry.name.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
        copy_file(from, entry.name, to, entry.name, source);
        return;
    }
    if (::symlinkat(source.c_str(), to, entry.name.c_str()) != 0) fail("link", source);
}

Fd open_folder(int at, const char* name, const std::string& path) {
    Fd fd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) fail("open", path);
    return fd;
}

void make_folders(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return;
    if (errno == ENOENT) {
        const std::size_t slash = path.find_last_of('/');
        if (slash != std::string::npos && slash > 0) {
            make_folders(path.substr(0, slash));
            if (::mkdir(path.c_str(), 0777) == 0) return;
        }
    }
    fail("create", path);
}

void remove_below(int folder, const std::string& path) {
    for (const Listed& entry : list(folder, path)) {
        unsigned char type = entry.type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(folder, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                fail("stat", path + "/" + entry.name);
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_DIR) {
            const Fd child = open_folder(folder, entry.name.c_str(), path + "/" + entry.name);
            remove_below(child.get(), path + "/" + entry.name);
        }
        if (::unlinkat(folder, entry.name.c_str(), type == DT_DIR ? AT_REMOVEDIR : 0) != 0) {
            fail("remove", path + "/" + entry.name);
        }
    }
}

}  // namespace

void build_thin(const FloorOptions& options, const std::vector<std::string_view>& relpaths) {
    const std::string vam = absolute(options.vam);
    const std::string thin = absolute(options.thin);
    const Fd vam_fd = open_folder(AT_FDCWD, vam.c_str(), vam);
    make_folders(thin);
    const Fd thin_fd = open_folder(AT_FDCWD, thin.c_str(), thin);

    {
        Fd warning(::openat(thin_fd.get(), kWarningFile, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!warning) fail("create", thin + "/" + kWarningFile);
        if (!options.preset_name.empty() &&
            ::write(warning.get(), options.preset_name.data(), options.preset_name.size()) !=
                static_cast<ssize_t>(options.preset_name.size())) {
            fail("write", thin + "/" + kWarningFile);
        }
    }

    for (const Listed& entry : list(vam_fd.get(), vam)) {
        const std::string name = lower(entry.name);
        if (name == "addonpackages" || name == "saves" || name.rfind("vam_palimor", 0) == 0) continue;
        if (!options.copy) {
            link_item(vam_fd.get(), vam, thin_fd.get(), entry);
        } else if (kind_of(vam_fd.get(), entry) == Kind::folder) {
            std::vector<std::pair<dev_t, ino_t>> ancestors;
            copy_tree(vam_fd.get(), entry.name, thin_fd.get(), vam + "/" + entry.name, ancestors);
        } else {
            copy_file(vam_fd.get(), entry.name, thin_fd.get(), entry.name, vam + "/" + entry.name);
        }
    }

    const std::string addon = vam + "/AddonPackages";
    const Fd addon_fd = open_folder(vam_fd.get(), "AddonPackages", addon);
    if (::mkdirat(thin_fd.get(), "AddonPackages", 0777) != 0) fail("create", thin + "/AddonPackages");
    const Fd thin_addon_fd = open_folder(thin_fd.get(), "AddonPackages", thin + "/AddonPackages");
    // Sub-folders made once each, outermost first.
    std::unordered_set<std::string_view> made;
    std::string relpath;
    for (const std::string_view view : relpaths) {
        for (std::size_t slash = view.find('/'); slash != std::string_view::npos; slash = view.find('/', slash + 1)) {
            const std::string_view folder = view.substr(0, slash);
            if (!made.insert(folder).second) continue;
            relpath.assign(folder);
            if (::mkdirat(thin_addon_fd.get(), relpath.c_str(), 0777) != 0 && errno != EEXIST) {
                fail("create", thin + "/AddonPackages/" + relpath);
            }
        }
        relpath.assign(view);
        if (options.copy) {
            copy_file(addon_fd.get(), relpath, thin_addon_fd.get(), relpath, addon + "/" + relpath);
        } else if (::linkat(addon_fd.get(), relpath.c_str(), thin_addon_fd.get(), relpath.c_str(), AT_SYMLINK_FOLLOW) !=
                   0) {
            fail("hard link", addon + "/" + relpath);
        }
    }

    const std::string saves = vam + "/Saves";
    if (::mkdirat(thin_fd.get(), "Saves", 0777) != 0) fail("create", thin + "/Saves");
    const Fd thin_saves_fd = open_folder(thin_fd.get(), "Saves", thin + "/Saves");
    const Fd saves_fd = open_folder(vam_fd.get(), "Saves", saves);
    for (const Listed& entry : list(saves_fd.get(), saves)) {
        if (lower(entry.name) == "scene") continue;
        link_item(saves_fd.get(), saves, thin_saves_fd.get(), entry);
    }
}

void remove_thin(const std::string& thin) {
    const Fd thin_fd = open_folder(AT_FDCWD, thin.c_str(), thin);
    struct stat st;
    if (::fstatat(thin_fd.get(), kWarningFile, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        throw FloorError("not a Thin VaM (no warning file): " + thin);
    }
    remove_below(thin_fd.get(), thin);
    if (::rmdir(thin.c_str()) != 0) fail("remove", thin);
}

std::vector<std::string> folders_with_favourite_markers(const std::string& prefs) {
    std::vector<std::string> found;
    Fd prefs_fd(::open(prefs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!prefs_fd) return found;
    const auto is_marker = [](const Listed& entry) {
        return entry.type != DT_DIR && std::string_view(entry.name).ends_with(".fav");
    };
    // Whether the tree below `fd` holds a marker; the search ends at the first.
    const auto holds_marker = [&](auto&& self, int fd, const std::string& path) -> bool {
        std::vector<Listed> entries;
        try {
            entries = list(fd, path);
        } catch (const FloorError&) {
            return false;
        }
        for (const Listed& entry : entries) {
            if (is_marker(entry) && (entry.type != DT_LNK || kind_of(fd, entry) != Kind::folder)) return true;
        }
        for (const Listed& entry : entries) {
            if (entry.type != DT_DIR) continue;  // links to folders are not followed
            Fd child(::openat(fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child && self(self, child.get(), path + "/" + entry.name)) return true;
        }
        return false;
    };
    std::vector<Listed> top;
    try {
        top = list(prefs_fd.get(), prefs);
    } catch (const FloorError&) {
        return found;
    }
    for (const Listed& entry : top) {
        if (is_marker(entry) && (entry.type != DT_LNK || kind_of(prefs_fd.get(), entry) != Kind::folder)) {
            found.push_back(entry.name);
        } else if (entry.type == DT_DIR) {
            Fd child(::openat(prefs_fd.get(), entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child && holds_marker(holds_marker, child.get(), prefs + "/" + entry.name)) found.push_back(entry.name);
        }
    }
    return found;
}

}  // namespace bench::floor_build
