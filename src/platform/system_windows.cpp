// Windows backend of the system facility: wide arguments and environment,
// the volumes and their mount paths, special folders, byte-mode streams and
// UTF-16 text for a console.
#include "platform/detail/volumes.hpp"
#include "platform/detail/windows.hpp"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/system.hpp"
#include "platform/utf8.hpp"

namespace platform {

namespace detail {

std::vector<std::wstring> volume_mount_paths(const std::wstring& volume) {
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD needed = 0;
    while (!::GetVolumePathNamesForVolumeNameW(volume.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                               &needed)) {
        if (::GetLastError() != ERROR_MORE_DATA) return {};
        buffer.resize(needed);
    }
    std::vector<std::wstring> paths;
    for (const wchar_t* p = buffer.c_str(); *p; p += std::wcslen(p) + 1) paths.emplace_back(p);
    return paths;
}

}  // namespace detail

namespace {

[[noreturn]] void fail(const std::string& what, DWORD error = ::GetLastError()) {
    throw FsError("[WinError " + std::to_string(error) + "] " + detail::error_text(error) + " (" + what + ")");
}

// Standard error on a console. The console reads the bytes written to it in
// its output code page, so UTF-8 would show as mojibake: the text goes to it
// as UTF-16 through WriteConsoleW instead. A write may end inside a character
// (std::cerr passes on every insertion); those bytes wait for the rest.
class ConsoleBuffer : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) { setp(bytes_, bytes_ + sizeof bytes_); }

protected:
    int_type overflow(int_type c) override {
        if (!write_complete()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override { return write_complete() ? 0 : -1; }

private:
    // Writes the complete characters and keeps the cut one (at most three
    // bytes) at the front, so there is always room for more.
    bool write_complete() {
        const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
        const std::size_t complete = utf8::complete_length(std::string_view(pbase(), pending));
        const std::wstring text = detail::widen(std::string_view(pbase(), complete));
        bool written_all = true;
        for (std::size_t done = 0; done < text.size();) {
            DWORD written = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
            if (!::WriteConsoleW(console_, text.data() + done, chunk, &written, nullptr) || written == 0) {
                written_all = false;
                break;
            }
            done += written;
        }
        std::memmove(bytes_, pbase() + complete, pending - complete);
        setp(bytes_, bytes_ + sizeof bytes_);
        pbump(static_cast<int>(pending - complete));
        return written_all;
    }

    HANDLE console_;
    char bytes_[4096];
};

}  // namespace

std::vector<Partition> mounted_partitions() {
    std::vector<Partition> partitions;
    wchar_t volume[MAX_PATH];
    HANDLE find = ::FindFirstVolumeW(volume, MAX_PATH);
    if (find == INVALID_HANDLE_VALUE) fail("list volumes");
    do {
        const std::vector<std::wstring> mounts = detail::volume_mount_paths(volume);
        if (mounts.empty()) continue;
        // Network drives are no volumes of this machine; asked by a mount path
        // as Wine cannot tell the type from the volume's name.
        const UINT type = ::GetDriveTypeW(mounts.front().c_str());
        if (type == DRIVE_REMOTE || type == DRIVE_NO_ROOT_DIR) continue;
        // A drive without media (an empty card reader or DVD drive) cannot be
        // opened and is left out. The name comes from the open root: Wine's
        // GetVolumeInformationW would also probe the device and complain on
        // standard error where it cannot read it.
        detail::Handle root(::CreateFileW(volume, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        wchar_t fs_name[MAX_PATH + 1] = {};
        if (!root.valid() || !::GetVolumeInformationByHandleW(root.get(), nullptr, 0, nullptr, nullptr, nullptr,
                                                              fs_name, MAX_PATH + 1)) {
            continue;
        }
        for (const std::wstring& mount : mounts) {
            partitions.push_back(Partition{detail::narrow(mount), detail::narrow(fs_name), detail::narrow(volume)});
        }
    } while (::FindNextVolumeW(find, volume, MAX_PATH));
    const DWORD error = ::GetLastError();
    ::FindVolumeClose(find);
    if (error != ERROR_NO_MORE_FILES) fail("list volumes", error);
    return partitions;
}

std::string executable_folder() {
    std::wstring module(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
        if (n == 0) fail("executable path");
        if (n < module.size()) {
            module.resize(n);
            break;
        }
        module.resize(module.size() * 2);
    }
    // The final path: symbolic links and junctions on the way resolved (where
    // the file system cannot name the file, through its volume's mount path or
    // as started).
    std::wstring path = detail::widen(resolve_links(detail::narrow(detail::strip_long_prefix(module))));
    const auto slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) return detail::narrow(path);
    // The folder of C:\vam_palimor.exe is the root "C:\", with its backslash.
    path.resize(slash > 0 && path[slash - 1] == L':' ? slash + 1 : slash);
    return detail::narrow(path);
}

std::string home_folder() {
    PWSTR profile = nullptr;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &profile)) && profile) {
        std::string folder = detail::narrow(profile);
        ::CoTaskMemFree(profile);
        return folder;
    }
    if (profile) ::CoTaskMemFree(profile);
    const DWORD n = ::GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
    if (n > 0) {
        std::wstring value(n, L'\0');
        value.resize(::GetEnvironmentVariableW(L"USERPROFILE", value.data(), n));
        return detail::narrow(value);
    }
    return "C:\\";
}

std::string desktop_folder() {
    PWSTR desktop = nullptr;
    // Fails where the folder the shell names is not there (a redirection to
    // a folder since removed).
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &desktop)) && desktop) {
        std::string folder = detail::narrow(desktop);
        ::CoTaskMemFree(desktop);
        return folder;
    }
    if (desktop) ::CoTaskMemFree(desktop);
    return join(home_folder(), "Desktop", '\\');
}

std::string system_drive_root() { return "C:\\"; }

std::vector<std::string> command_line_arguments(int, char**) {
    // argv holds the arguments in the ANSI code page, which cannot spell
    // every name: the wide command line can.
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) fail("command line");
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(detail::narrow(wide[i]));
    ::LocalFree(wide);
    return args;
}

std::map<std::string, std::string> environment_variables() {
    std::map<std::string, std::string> variables;
    LPWCH block = ::GetEnvironmentStringsW();
    if (!block) return variables;
    for (const wchar_t* entry = block; *entry; entry += std::wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        // Names such as "=C:" (a drive's current folder) begin with "=".
        const auto eq = text.find(L'=', 1);
        if (eq == std::wstring_view::npos) continue;
        // Names are case-insensitive on Windows; upper case lets a lookup by
        // the documented name find the variable however it was spelled.
        std::string name = detail::narrow(text.substr(0, eq));
        for (char& c : name) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        variables[name] = detail::narrow(text.substr(eq + 1));
    }
    ::FreeEnvironmentStringsW(block);
    return variables;
}

void prepare_standard_streams() {
    // The result line is bytes: no "\r" before its "\n".
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // Redirected to a file or a pipe, standard error stays UTF-8 bytes.
    HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (error && error != INVALID_HANDLE_VALUE && ::GetConsoleMode(error, &mode)) {
        // Never destroyed: std::cerr may be written to until the process ends.
        static ConsoleBuffer* const console = new ConsoleBuffer(error);
        std::cerr.rdbuf(console);
    }
}

void settle_time_zone() {}

}  // namespace platform
