// The junction's reparse data read by an independent NTFS driver: ntfs-3g
// (FUSE) on a small image made by mkntfs. Each case writes the bytes of
// platform::junction_reparse_data as a folder's reparse data
// (system.ntfs_reparse_data), remounts, and checks that the driver presents
// a junction to exactly that target, lists the target's files through it and
// hands back the same bytes. A junction to "C:\x\y" is presented as a
// symbolic link to "<mount point>/x/y" when that folder is on the image.
// Needs root and FUSE; skipped, with the reason, where they are missing.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/fs.hpp"
#include "platform/reparse_data.hpp"

namespace {

constexpr const char* kReparseDataAttribute = "system.ntfs_reparse_data";
constexpr const char* kAttributesAttribute = "system.ntfs_attrib";

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// UTF-8 (valid, as the table writes it) to UTF-16.
std::u16string utf16(const std::string& utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) point = (point << 6) | (utf8.at(i + k) & 0x3F);
        if (point >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(point);
        }
        i += length;
    }
    return out;
}

std::optional<std::string> find_program(const std::string& name) {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        for (std::size_t start = 0, end; start <= all.size(); start = end + 1) {
            end = std::min(all.find(':', start), all.size());
            if (end > start) folders.push_back(all.substr(start, end - start));
        }
    }
    // mkntfs lives in sbin, which a user's PATH may leave out.
    for (const char* folder : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) folders.push_back(folder);
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Starts `argv` with its standard output and error going to `output_fd`.
pid_t start(const std::vector<std::string>& argv, int output_fd, bool die_with_parent) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A driver left behind by a test process that crashed would keep the
        // image mounted.
        if (die_with_parent) ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(output_fd, STDOUT_FILENO);
        ::dup2(output_fd, STDERR_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

std::string read_text(const std::string& path) {
    try {
        return platform::read_file(path);
    } catch (const std::exception&) {
        return "";
    }
}

// Runs `argv` to its end; its exit status (-1 when it did not exit), its
// output in `output`.
int run(const std::vector<std::string>& argv, const std::string& log, std::string& output) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        output = system_error("open " + log);
        return -1;
    }
    const pid_t pid = start(argv, fd, false);
    ::close(fd);
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    output = read_text(log);
    return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::vector<unsigned char>> get_attribute(const std::string& path, const char* name) {
    const ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::vector<unsigned char> value(static_cast<std::size_t>(size));
    const ssize_t read = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (read < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(read));
    return value;
}

std::uint32_t u32_le(const std::vector<unsigned char>& bytes) {
    return bytes.size() < 4 ? 0 : bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
}

// What the driver tells of an entry: its attributes and its reparse tag (0
// where it holds no reparse data).
struct DriverView {
    std::uint32_t attributes = 0;
    std::uint32_t tag = 0;
};

DriverView driver_view(const std::string& path) {
    DriverView view;
    if (const auto attributes = get_attribute(path, kAttributesAttribute)) {
        view.attributes = u32_le(*attributes);
    } else {
        ADD_FAILURE() << system_error("the driver gives no " + std::string(kAttributesAttribute) + " for " + path);
    }
    if (const auto data = get_attribute(path, kReparseDataAttribute)) view.tag = u32_le(*data);
    return view;
}

// Why NTFS images cannot be mounted here, or "" when they can. Mounting needs
// root and /dev/fuse; the test's mounts go into a mount namespace of its own,
// so that whatever happens to the process they vanish with it.
std::string mount_unavailable_reason() {
    static const std::string reason = []() -> std::string {
        if (!find_program("ntfs-3g") || !find_program("mkntfs")) {
            return "ntfs-3g or mkntfs is not installed (Debian package ntfs-3g)";
        }
        if (::geteuid() != 0) return "mounting an NTFS image through FUSE needs root";
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) return system_error("FUSE is not available: /dev/fuse");
        ::close(fuse);
        if (::unshare(CLONE_NEWNS) != 0) return system_error("mounting is not permitted here: unshare");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return system_error("mounting is not permitted here: making the mounts private");
        }
        return "";
    }();
    return reason;
}

// An NTFS image of a few MiB and its mount point, in a fresh folder. The
// mount is undone, and the folder removed, when the object goes.
class NtfsVolume {
public:
    NtfsVolume() {
        char base[] = "/tmp/ntfs-XXXXXX";  // short: the deepest junction's path must fit the kernel's limit
        if (!::mkdtemp(base)) throw std::runtime_error(system_error("mkdtemp"));
        // As the driver names its mount point in the links it presents.
        base_ = std::filesystem::canonical(base).string();
        image_ = base_ + "/i";
        root_ = base_ + "/m";
        log_ = base_ + "/log";
        if (::mkdir(root_.c_str(), 0755) != 0) throw std::runtime_error(system_error("mkdir " + root_));
    }
    ~NtfsVolume() {
        unmount();
        // Never while mounted: the removal would go through the image.
        std::error_code ignored;
        if (!in_mount_table()) std::filesystem::remove_all(base_, ignored);
    }
    NtfsVolume(const NtfsVolume&) = delete;
    NtfsVolume& operator=(const NtfsVolume&) = delete;

    const std::string& root() const { return root_; }

    // Makes the file system: quick (-Q), in a file (-F), 512-byte sectors and
    // no disk geometry, so mkntfs asks the "device" nothing.
    std::string format() {
        const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::ftruncate(fd, 4 << 20) != 0) return system_error("making the image file");
        ::close(fd);
        std::string output;
        const int status = run({*find_program("mkntfs"), "-F", "-Q", "-q", "-s", "512", "-p", "0", "-H", "1", "-S", "1",
                                "-L", "palimor", image_},
                               log_, output);
        return status == 0 ? "" : "mkntfs failed (status " + std::to_string(status) + "): " + output;
    }

    // Starts ntfs-3g in the foreground (so that its end can be waited for)
    // and waits until the mount is there; "" or what went wrong.
    std::string mount() {
        const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return system_error("open " + log_);
        driver_ = start({*find_program("ntfs-3g"), "-o", "no_detach", image_, root_}, fd, true);
        ::close(fd);
        if (driver_ <= 0) return system_error("fork");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(driver_, &status, WNOHANG) == driver_) {
                driver_ = 0;
                return "ntfs-3g ended without mounting the image: " + read_text(log_);
            }
            if (serving()) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        stop_driver();
        return "ntfs-3g did not mount the image in 20 seconds: " + read_text(log_);
    }

    // Unmounts and waits for the driver to end, so that the image is written
    // and closed before anyone opens it again.
    void unmount() {
        if (in_mount_table() && ::umount2(root_.c_str(), 0) != 0) {
            ADD_FAILURE() << system_error("umount " + root_);
            ::umount2(root_.c_str(), MNT_DETACH);
        }
        stop_driver();
    }

    std::string remount() {
        unmount();
        return mount();
    }

private:
    // Also a mount whose driver has gone (its entries then answer "Transport
    // endpoint is not connected").
    bool in_mount_table() const {
        const std::string mounts = read_text("/proc/self/mounts");
        return mounts.find(" " + root_ + " ") != std::string::npos;
    }

    // The driver answers at the mount point.
    bool serving() const {
        struct stat mount_point {
        }, parent{};
        return ::stat(root_.c_str(), &mount_point) == 0 && ::stat(base_.c_str(), &parent) == 0 &&
               mount_point.st_dev != parent.st_dev;
    }

    void stop_driver() {
        if (driver_ <= 0) return;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (::waitpid(driver_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "ntfs-3g did not end after the unmount: " << read_text(log_);
                ::kill(driver_, SIGKILL);
                ::waitpid(driver_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        driver_ = 0;
    }

    std::string base_, image_, root_, log_;
    pid_t driver_ = 0;
};

// Makes the folders of `relative` (Windows separators) below `root` one at a
// time, each relative to its parent: the deepest path of the table is longer
// than one path the kernel takes. The target gets a file and a sub-folder, to
// be listed through the junction.
std::string make_target(const std::string& root, const std::string& relative) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return system_error("open " + root);
    std::string error;
    for (std::size_t start = 0, end; error.empty() && start < relative.size(); start = end + 1) {
        end = std::min(relative.find('\\', start), relative.size());
        const std::string name = relative.substr(start, end - start);
        if (::mkdirat(fd, name.c_str(), 0755) != 0) {
            error = system_error("mkdir '" + name + "'");
            break;
        }
        const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) error = system_error("open '" + name + "'");
        ::close(fd);
        fd = child;
    }
    if (error.empty()) {
        const int file = ::openat(fd, "scene.json", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (file < 0 || ::write(file, "{}", 2) != 2) error = system_error("write scene.json");
        if (file >= 0) ::close(file);
        if (error.empty() && ::mkdirat(fd, "Textures", 0755) != 0) error = system_error("mkdir Textures");
    }
    if (fd >= 0) ::close(fd);
    return error;
}

// The table's targets, below the image's root "C:\".
enum class Depth {
    as_written,
    deepest_readable,  // as deep as the driver can present
    past_the_limit,    // one UTF-16 unit of path too many for the reparse data
};
enum class Outcome { junction, refused_by_the_function, refused_by_the_driver };

struct Case {
    const char* name;
    std::string relative;  // UTF-8, "\" between folders
    Depth depth;
    Outcome outcome;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The folders "ddd...\ddd...\..." that make "C:\" + them `units` long.
std::string deep_relative(std::size_t units) {
    std::string relative;
    while (3 + relative.size() < units) {
        if (!relative.empty()) relative += '\\';
        relative += std::string(std::min<std::size_t>(200, units - 3 - relative.size()), 'd');
    }
    return relative;
}

class NtfsJunction : public ::testing::TestWithParam<Case> {};

TEST_P(NtfsJunction, DriverPresentsTheReparseDataAsAJunctionToTheTarget) {
    const Case& c = GetParam();
    const std::string reason = mount_unavailable_reason();
    if (!reason.empty()) GTEST_SKIP() << reason;

    NtfsVolume volume;
    const std::string formatted = volume.format();
    ASSERT_EQ(formatted, "");
    // Nothing of the table is on the image yet: a first mount that fails
    // tells of the machine (a container may refuse what FUSE needs).
    const std::string mounted = volume.mount();
    if (!mounted.empty()) GTEST_SKIP() << "FUSE mounting is not available here: " << mounted;

    // The driver reads links back into one path the kernel takes (PATH_MAX
    // with its NUL); a longer one comes back as an I/O error.
    const std::size_t readable = std::min<std::size_t>(4089, PATH_MAX - 1 - (volume.root().size() + 1) + 3);
    std::string relative = c.relative;
    if (c.depth == Depth::deepest_readable) relative = deep_relative(readable);
    if (c.depth == Depth::past_the_limit) relative = deep_relative(4090);
    const std::u16string target = utf16("C:\\" + relative);
    std::string expected_link = volume.root() + "/" + relative;
    std::replace(expected_link.begin(), expected_link.end(), '\\', '/');

    if (c.outcome == Outcome::refused_by_the_function) {
        try {
            platform::junction_reparse_data(target);
            FAIL() << "a target of " << target.size() << " units was accepted";
        } catch (const platform::ReparseDataError& error) {
            EXPECT_NE(std::string(error.what()).find("MAXIMUM_REPARSE_DATA_BUFFER_SIZE"), std::string::npos)
                << error.what();
        }
        return;
    }

    std::vector<unsigned char> data = platform::junction_reparse_data(target);
    if (c.depth == Depth::deepest_readable) {
        EXPECT_GE(data.size(), platform::kMaximumReparseDataBufferSize - 64) << "not near the limit";
    }
    const std::string made = make_target(volume.root(), relative);
    ASSERT_EQ(made, "");
    const std::string junction = volume.root() + "/junction";
    ASSERT_EQ(::mkdir(junction.c_str(), 0755), 0) << std::strerror(errno);

    if (c.outcome == Outcome::refused_by_the_driver) {
        // ReparseDataLength 4 more than the bytes that follow the header.
        const std::uint32_t length = (data[4] | (data[5] << 8)) + 4;
        data[4] = static_cast<unsigned char>(length & 0xFF);
        data[5] = static_cast<unsigned char>(length >> 8);
        const int result = ::lsetxattr(junction.c_str(), kReparseDataAttribute, data.data(), data.size(), 0);
        const int error = errno;
        EXPECT_EQ(result, -1) << "the driver took the damaged data";
        if (result == -1) {
            EXPECT_EQ(error, EINVAL) << std::strerror(error);
        }
    } else {
        ASSERT_EQ(::lsetxattr(junction.c_str(), kReparseDataAttribute, data.data(), data.size(), 0), 0)
            << std::strerror(errno);
    }
    const std::string remounted = volume.remount();
    ASSERT_EQ(remounted, "");

    struct stat entry {};
    ASSERT_EQ(::lstat(junction.c_str(), &entry), 0) << std::strerror(errno);
    const DriverView link_view = driver_view(junction);
    if (c.outcome == Outcome::refused_by_the_driver) {
        EXPECT_TRUE(S_ISDIR(entry.st_mode)) << "the damaged data left a reparse point";
        EXPECT_FALSE(get_attribute(junction, kReparseDataAttribute)) << "reparse data stored";
        EXPECT_FALSE(platform::is_link_entry(link_view.attributes, link_view.tag));
        return;
    }

    ASSERT_TRUE(S_ISLNK(entry.st_mode)) << "not presented as a link";
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink(junction.c_str(), buffer.data(), buffer.size());
    ASSERT_GE(length, 0) << std::strerror(errno);
    EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(length)), expected_link);

    std::vector<std::string> listed = platform::list_dir(junction);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Textures", "scene.json"}));
    EXPECT_EQ(platform::read_file(junction + "/scene.json"), "{}");

    EXPECT_EQ(get_attribute(junction, kReparseDataAttribute), std::optional(data)) << "stored bytes differ";

    // The link decision on what the driver reports.
    EXPECT_EQ(link_view.attributes & (platform::kFileAttributeDirectory | platform::kFileAttributeReparsePoint),
              platform::kFileAttributeDirectory | platform::kFileAttributeReparsePoint)
        << std::hex << link_view.attributes;
    EXPECT_EQ(link_view.tag, platform::kReparseTagMountPoint) << std::hex << link_view.tag;
    EXPECT_TRUE(platform::is_link_entry(link_view.attributes, link_view.tag));
    // The target's own entries through the junction: the deepest are out of
    // reach of one path otherwise.
    for (const std::string& plain : {expected_link, junction + "/Textures", junction + "/scene.json"}) {
        const DriverView view = driver_view(plain);
        EXPECT_FALSE(platform::is_link_entry(view.attributes, view.tag))
            << plain << ": attributes 0x" << std::hex << view.attributes << ", tag 0x" << view.tag;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, NtfsJunction,
    ::testing::Values(Case{"PlainFolder", "Custom", Depth::as_written, Outcome::junction},
                      Case{"Blanks", "Program Files\\My VaM\\Saves folder", Depth::as_written, Outcome::junction},
                      // "Grüße Проба\日本"
                      Case{"NonAsciiLetters",
                           "Gr\xc3\xbc\xc3\x9f"
                           "e \xd0\x9f\xd1\x80\xd0\xbe\xd0\xb1\xd0\xb0\\\xe6\x97\xa5\xe6\x9c\xac",
                           Depth::as_written, Outcome::junction},
                      // "VaM 😀": a pair of UTF-16 units
                      Case{"OutsideTheBmp", "VaM \xf0\x9f\x98\x80", Depth::as_written, Outcome::junction},
                      Case{"PercentAndAmpersand", "100% & more\\%TEMP%&x", Depth::as_written, Outcome::junction},
                      Case{"DeepNearTheLimit", "", Depth::deepest_readable, Outcome::junction},
                      Case{"PastTheLimit", "", Depth::past_the_limit, Outcome::refused_by_the_function},
                      Case{"DamagedLength", "Custom", Depth::as_written, Outcome::refused_by_the_driver}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
