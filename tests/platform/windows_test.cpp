// What only the Windows build has: drive letters and backslashes, the system's
// full-path rules, hard links and reparse points, long paths, the wide
// command line, the volume list and the shell's own shortcut objects.
#include "platform/detail/windows.hpp"
#include "platform/detail/final_path.hpp"
#include "platform/detail/volumes.hpp"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "fixtures/capabilities.hpp"
#include "fixtures/fixtures.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/shortcut.hpp"
#include "platform/system.hpp"
#include "platform/zip_archive.hpp"

using namespace fixtures;
using platform::detail::narrow;
using platform::detail::widen;

namespace {

bool starts_with_drive(const std::string& path) {
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\\';
}

// Gives "C:" for "C:\Games". It checks nothing itself, so callers first assert starts_with_drive;
// a network path would give its two leading backslashes.
std::string drive_of(const std::string& path) { return path.substr(0, 2); }

// A folder below `base` whose full path is longer than `length` characters.
std::string deep_folder(const std::string& base, std::size_t length) {
    std::string path = base;
    // Each round adds a separator and a 50-character name, so a 40-character base passes 300 at
    // the sixth name with 346. The single names stay far below the 255 characters NTFS allows;
    // only the whole path is long. The first name ends in "_0", which the long-path test uses to
    // remove the tree from its top.
    for (int i = 0; path.size() <= length; ++i) {
        path = platform::join(path, "a_rather_long_folder_name_for_testing_long_paths_" + std::to_string(i));
    }
    return path;
}

// Opens the file for its attributes only, so that asking for the times does not read the content.
// FILE_FLAG_BACKUP_SEMANTICS lets the same call open a folder as well.
FILETIME file_time(const std::string& path, bool write) {
    platform::detail::Handle handle(::CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FILETIME creation, access, last_write;
    EXPECT_TRUE(handle.valid() && ::GetFileTime(handle.get(), &creation, &access, &last_write)) << path;
    return write ? last_write : access;
}

// The defaults remain when the process could not be started; run_process has then already recorded
// a failure.
struct ChildResult {
    DWORD status = 0;
    std::string out;
};

// Starts `exe` as its own process with a wide command line, as the front end
// starts the program, and collects its standard output.
ChildResult run_process(const std::wstring& exe, const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    EXPECT_TRUE(::CreatePipe(&read_end, &write_end, &inherit, 0));
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command_line = L"\"" + exe + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                          &startup, &process);
    ::CloseHandle(write_end);
    ChildResult result;
    EXPECT_TRUE(started) << platform::detail::error_text(::GetLastError());
    if (started) {
        char buffer[4096];
        DWORD n = 0;
        while (::ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) result.out.append(buffer, n);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::GetExitCodeProcess(process.hProcess, &result.status);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(read_end);
    return result;
}

ChildResult run_program(const std::wstring& arguments) {
    // The path is made absolute because CreateProcessW does not search PATH for an application
    // name that is passed separately.
    return run_process(widen(platform::make_absolute(PALIMOR_EXE)), arguments);
}

// Only wraps the text and escapes nothing, so it must hold no quotation mark and must not end in a
// backslash, which would escape the closing quote in the usual argument parsing.
std::wstring quoted(const std::string& text) { return L"\"" + widen(text) + L"\""; }

// The settings of a link file, read back through the shell's own object.
struct ShellRead {
    // A text stays empty when the shell could not deliver it, so an expected value that is not
    // empty also checks the call.
    std::string target, working_dir, arguments;
};

ShellRead read_through_shell(const std::string& lnk) {
    ShellRead read;
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE means that this thread already runs COM under another model. COM can
    // still be used then, but this call took no reference on it, so the CoUninitialize at the end
    // must be left out.
    EXPECT_TRUE(SUCCEEDED(com) || com == RPC_E_CHANGED_MODE);
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    // The chain stops at the first failure and leaves the later pointers null, which is why both
    // are tested before their release.
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                     reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(widen(lnk).c_str(), STGM_READ))) {
        wchar_t text[MAX_PATH * 2] = {};
        if (SUCCEEDED(link->GetPath(text, MAX_PATH * 2, nullptr, 0))) read.target = narrow(text);
        // Cleared before each further call so that the text of the previous one cannot be taken
        // for the new one.
        text[0] = L'\0';
        if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH * 2))) read.working_dir = narrow(text);
        text[0] = L'\0';
        if (SUCCEEDED(link->GetArguments(text, MAX_PATH * 2))) read.arguments = narrow(text);
    } else {
        ADD_FAILURE() << "the shell cannot load " << lnk;
    }
    // Both interfaces go before COM is shut down; releasing them after CoUninitialize could call
    // into an unloaded library.
    if (file) file->Release();
    if (link) link->Release();
    if (SUCCEEDED(com)) ::CoUninitialize();
    return read;
}

// The Desktop moved elsewhere, as OneDrive's folder backup and group policy
// move it: the user's shell folder entries name another folder while the
// object lives, and get their old values back after.
class MovedDesktop {
public:
    explicit MovedDesktop(const std::string& folder) {
        for (Saved& saved : saved_) {
            EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, saved.key, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                        nullptr, &saved.handle, nullptr),
                      ERROR_SUCCESS);
            DWORD size = sizeof saved.data;
            saved.present = ::RegQueryValueExW(saved.handle, L"Desktop", nullptr, &saved.type,
                                               reinterpret_cast<BYTE*>(saved.data), &size) == ERROR_SUCCESS;
            saved.size = size;
        }
        move_to(folder);
    }
    ~MovedDesktop() {
        for (Saved& saved : saved_) {
            if (saved.present) {
                ::RegSetValueExW(saved.handle, L"Desktop", 0, saved.type, reinterpret_cast<const BYTE*>(saved.data),
                                 saved.size);
            } else {
                ::RegDeleteValueW(saved.handle, L"Desktop");
            }
            ::RegCloseKey(saved.handle);
        }
    }
    MovedDesktop(const MovedDesktop&) = delete;
    MovedDesktop& operator=(const MovedDesktop&) = delete;
    void move_to(const std::string& folder) {
        const std::wstring value = widen(folder);
        EXPECT_EQ(::RegSetValueExW(saved_[0].handle, L"Desktop", 0, REG_EXPAND_SZ,
                                   reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

private:
    struct Saved {
        const wchar_t* key;
        HKEY handle = nullptr;
        bool present = false;
        DWORD type = 0;
        DWORD size = 0;
        wchar_t data[MAX_PATH * 2] = {};
    };
    // The shell reads the first and writes what it found into the second.
    Saved saved_[2] = {{L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"},
                       {L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"}};
};

}  // namespace

TEST(WindowsPaths, MakeAbsoluteFollowsTheSystemsFullPathRules) {
    const std::string cwd = platform::current_directory();
    ASSERT_TRUE(starts_with_drive(cwd)) << cwd;
    const std::string drive = drive_of(cwd);
    struct Case {
        std::string input;
        std::string expected;
    };
    // The resolution works on the text alone, so none of these folders has to exist. A trailing
    // separator goes except at a root, ".." stops at the root, and a trailing dot is dropped from
    // a name. The drive letter keeps its case, a leading backslash takes the current drive, and ""
    // means the current folder. A network path keeps its server and share.
    const std::vector<Case> cases = {
        {"C:/Games/VaM/", "C:\\Games\\VaM"},
        {"C:\\Games\\.\\VaM\\..\\VaM_thin", "C:\\Games\\VaM_thin"},
        {"C:\\Games\\\\VaM", "C:\\Games\\VaM"},
        {"C:\\..", "C:\\"},
        {"C:\\Games\\..\\..\\..", "C:\\"},
        {"C:\\", "C:\\"},
        {"C:/", "C:\\"},
        {"C:\\Games\\VaM\\..\\VaM_thin\\", "C:\\Games\\VaM_thin"},
        {"d:\\Mixed\\Case", "d:\\Mixed\\Case"},
        {"C:\\Games\\VaM.", "C:\\Games\\VaM"},
        {"\\Games\\VaM", drive + "\\Games\\VaM"},
        {"sub\\..\\other", platform::join(cwd, "other")},
        {".", cwd},
        {"", cwd},
        {"\\\\server\\share\\VaM\\..\\Thin\\", "\\\\server\\share\\Thin"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::make_absolute(c.input), c.expected) << "input: " << c.input;
}

TEST(WindowsPaths, ResultLineShowsBackslashPathsWithDriveLetter) {
    TempDir tmp;
    // The folder is never made, so the command must fail and quote the path. Going in with forward
    // slashes and a trailing one, it has to come back with backslashes and none at the end.
    std::string forward = tmp / "Missing VaM";
    for (char& c : forward) {
        if (c == '\\') c = '/';
    }
    const RunOutput output = run_cli({"--vam-path", forward + "/", "--cli-mode", "unhide-files"});
    const json result = output.result();
    const std::string vam = tmp / "Missing VaM";
    ASSERT_TRUE(starts_with_drive(vam)) << vam;
    EXPECT_EQ(result["error"], "cli_config_error");
    EXPECT_EQ(result["data"], "ERROR: One or more of these " + vam + " " + vam + "\\VaM.exe" +
                                  " do not exist. Have you placed the files in the correct location?");
}

TEST(WindowsFs, HardLinkGivesALinkCountOfTwo) {
    TempDir tmp;
    const std::string original = tmp / "VaM.exe";
    write_file(original, "MZ");
    EXPECT_EQ(platform::link_count(original), 1u);
    platform::hard_link(original, tmp / "second.exe");
    EXPECT_EQ(platform::link_count(original), 2u);
    EXPECT_EQ(platform::link_count(tmp / "second.exe"), 2u);
    // Two names of one file share the identity, which is how other code can tell a hard link from
    // a copy with equal content.
    EXPECT_EQ(platform::file_identity(original), platform::file_identity(tmp / "second.exe"));
    platform::remove_file(tmp / "second.exe");
    EXPECT_EQ(platform::link_count(original), 1u);
    // An absent file must throw: a returned 0 would look like a real count.
    EXPECT_THROW(platform::link_count(tmp / "absent"), platform::FsError);
}

TEST(WindowsFs, PathsLongerThan260CharactersWork) {
    TempDir tmp;
    const std::string folder = deep_folder(tmp.path(), 300);
    // Without this check a change to deep_folder could leave the path short and the rest would
    // pass without testing anything.
    ASSERT_GT(folder.size(), 260u);
    platform::create_directories(folder);
    EXPECT_TRUE(platform::is_directory(folder));

    const std::string file = platform::join(folder, "VaM.exe");
    platform::write_file(file, "long");
    EXPECT_EQ(platform::read_file(file), "long");
    EXPECT_TRUE(platform::is_regular_file(file));
    EXPECT_EQ(platform::list_dir(folder), std::vector<std::string>{"VaM.exe"});
    // The ".." removes the last name of the long path, so the result lies beside that folder and
    // not in it.
    EXPECT_EQ(platform::make_absolute(platform::join(folder, "..", "x")),
              platform::join(folder.substr(0, folder.find_last_of('\\')), "x"));

    platform::hard_link(file, platform::join(folder, "linked.exe"));
    EXPECT_EQ(platform::link_count(file), 2u);
    platform::copy_file_keep_times(file, platform::join(folder, "copied.exe"));
    EXPECT_EQ(platform::read_file(platform::join(folder, "copied.exe")), "long");

    // The package is written under a short path and then copied, so that both the copy and the
    // archive reader have to deal with the long name.
    const std::string short_var = tmp / "Author.Package.1.var";
    write_package(short_var);
    const std::string long_var = platform::join(folder, "Author.Package.1.var");
    platform::copy_file_keep_times(short_var, long_var);
    platform::ZipArchive archive(long_var);
    EXPECT_EQ(archive.member_names(), std::vector<std::string>{"meta.json"});
    // An open archive would keep its file in use, and Windows could then refuse to remove the tree
    // below.
    archive.close();

    const std::string top = platform::join(tmp.path(), "a_rather_long_folder_name_for_testing_long_paths_0");
    platform::remove_tree(top);
    EXPECT_FALSE(platform::entry_exists(top));
}

TEST(WindowsFs, RemoveTreeLeavesTheOriginalOfAHardLinkedFile) {
    TempDir tmp;
    const std::string original = tmp / "VaM\\VaM.exe";
    write_file(original, "MZ original");
    write_file(tmp / "Thin\\Sub\\other.txt", "x");
    platform::hard_link(original, tmp / "Thin\\VaM.exe");
    // Deleting a hard link takes away one name only. The original must keep its content, and its
    // link count must fall back from 2 to 1.
    platform::remove_tree(tmp / "Thin");
    EXPECT_FALSE(platform::entry_exists(tmp / "Thin"));
    EXPECT_EQ(read_file(original), "MZ original");
    EXPECT_EQ(platform::link_count(original), 1u);
}

TEST(WindowsFs, RemoveTreeRemovesAJunctionWithoutEnteringIt) {
    SKIP_WITHOUT_JUNCTIONS();
    TempDir tmp;
    write_file(tmp / "VaM\\Custom\\Scripts\\keep.cs", "keep");
    make_dirs(tmp / "Thin");
    platform::make_junction(tmp / "VaM\\Custom", tmp / "Thin\\Custom");
    // The junction reports both as a link and as a directory. A removal that looks only at the
    // directory attribute would descend into it and delete the files of the main installation.
    EXPECT_TRUE(platform::is_link(tmp / "Thin\\Custom"));
    EXPECT_TRUE(platform::has_directory_attribute(tmp / "Thin\\Custom"));
    EXPECT_EQ(read_file(tmp / "Thin\\Custom\\Scripts\\keep.cs"), "keep");
    // As the root of a removal a junction is refused; met below the root, as in the next call, it
    // is taken away as a mere entry.
    EXPECT_THROW(platform::remove_tree(tmp / "Thin\\Custom"), platform::FsError);

    platform::remove_tree(tmp / "Thin");
    EXPECT_FALSE(platform::entry_exists(tmp / "Thin"));
    EXPECT_EQ(read_file(tmp / "VaM\\Custom\\Scripts\\keep.cs"), "keep");
}

TEST(WindowsFs, FailedJunctionLeavesNoFolder) {
    TempDir tmp;
    make_dirs(tmp / "Thin\\Taken");
    write_file(tmp / "Thin\\Taken\\file.txt");
    // The name is taken: the junction cannot be made and nothing is left over.
    EXPECT_THROW(platform::make_junction(tmp / "VaM", tmp / "Thin\\Taken"), platform::FsError);
    EXPECT_TRUE(platform::entry_exists(tmp / "Thin\\Taken\\file.txt"));
    // Where junctions cannot be made, the attempt with a free name must fail as well, and must not
    // leave behind an empty folder of that name.
    if (!can_make_junction()) {
        EXPECT_THROW(platform::make_junction(tmp / "VaM", tmp / "Thin\\New"), platform::FsError);
        EXPECT_FALSE(platform::entry_exists(tmp / "Thin\\New"));
    }
}

// The reparse data of a junction to an absolute path of 4089 UTF-16 units is
// exactly MAXIMUM_REPARSE_DATA_BUFFER_SIZE; one unit more is refused before
// the folder is made. The limit counts the path as the backend hands it on, so
// a "\\?\" prefix left in would show here.
TEST(WindowsFs, JunctionTargetPastTheReparseDataLimitIsRefusedBeforeAnythingIsMade) {
    TempDir tmp;
    const auto target_of_length = [&](std::size_t units) {
        std::string path = tmp.path();
        while (path.size() < units) {
            path += '\\';
            path += std::string(std::min<std::size_t>(200, units - path.size()), 'd');
        }
        return path;
    };
    for (const std::size_t units : {std::size_t{4089}, std::size_t{4090}}) {
        SCOPED_TRACE(units);
        const std::string target = target_of_length(units);
        ASSERT_EQ(widen(platform::make_absolute(target)).size(), units);
        const std::string link = tmp / "Thin";
        std::string error;
        try {
            platform::make_junction(target, link);
            platform::remove_empty_dir_or_link(link);  // a dangling junction, where junctions can be made
        } catch (const platform::FsError& e) {
            error = e.what();
        }
        if (units == 4089) {
            EXPECT_EQ(error.find("MAXIMUM_REPARSE_DATA_BUFFER_SIZE"), std::string::npos) << error;
        } else {
            EXPECT_NE(error.find("[WinError 206]"), std::string::npos) << error;
            EXPECT_NE(error.find("MAXIMUM_REPARSE_DATA_BUFFER_SIZE (16384 bytes)"), std::string::npos) << error;
        }
        EXPECT_FALSE(platform::entry_exists(link));
    }
}

TEST(WindowsFs, ReadOnlyFileStopsTheRemovalAndStaysReadOnly) {
    TempDir tmp;
    const std::string file = tmp / "Thin\\locked.txt";
    write_file(file, "x");
    ASSERT_TRUE(::SetFileAttributesW(widen(file).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_THROW(platform::remove_tree(tmp / "Thin"), platform::FsError);
    EXPECT_TRUE(platform::entry_exists(file));
    // The removal must not clear the attribute on its way to failing. It is reset after this check
    // because Windows refuses to delete a read-only file.
    EXPECT_TRUE(::GetFileAttributesW(widen(file).c_str()) & FILE_ATTRIBUTE_READONLY);
    ::SetFileAttributesW(widen(file).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsFs, CopyKeepsTimestampsAndTextFilesGetCrLf) {
    TempDir tmp;
    const std::string src = tmp / "src.txt";
    platform::write_text_file(src, "one\ntwo\n");
    EXPECT_EQ(read_file(src), "one\r\ntwo\r\n");
    {
        platform::detail::Handle handle(
            ::CreateFileW(widen(src).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(handle.valid());
        FILETIME past{0x2A69C000u, 0x01D00000u};  // a day in 2014
        ASSERT_TRUE(::SetFileTime(handle.get(), nullptr, &past, &past));
    }
    platform::copy_file_keep_times(src, tmp / "dst.txt");
    // Both times as set, read before anything reads the copy's content.
    for (const bool write : {true, false}) {
        const FILETIME copied = file_time(tmp / "dst.txt", write);
        EXPECT_EQ(copied.dwHighDateTime, 0x01D00000u);
        EXPECT_EQ(copied.dwLowDateTime, 0x2A69C000u);
    }
    EXPECT_EQ(read_file(tmp / "dst.txt"), "one\r\ntwo\r\n");
}

TEST(WindowsFs, CopyRefusesAFolderAndAnotherNameOfTheSameFile) {
    TempDir tmp;
    write_file(tmp / "VaM.exe", "MZ");
    platform::hard_link(tmp / "VaM.exe", tmp / "second.exe");
    // Source and target are one file here. Opening the target for writing would truncate the
    // source before it was read, so the call must refuse, and the content is checked afterwards.
    EXPECT_THROW(platform::copy_file_keep_times(tmp / "VaM.exe", tmp / "second.exe"), platform::FsError);
    EXPECT_EQ(read_file(tmp / "VaM.exe"), "MZ");
    make_dirs(tmp / "folder");
    EXPECT_THROW(platform::copy_file_keep_times(tmp / "folder", tmp / "copy"), platform::FsError);
    EXPECT_FALSE(platform::entry_exists(tmp / "copy"));
}

TEST(WindowsFs, ResolvedPathsAndContainmentIgnoreLetterCase) {
    TempDir tmp;
    make_dirs(tmp / "Real\\Inner");
    const std::string real = platform::resolve_links(tmp / "Real");
    EXPECT_TRUE(starts_with_drive(real)) << real;
    EXPECT_EQ(real.find("\\\\?\\"), std::string::npos) << real;
    // The system's final path spells the names as they are on disk.
    std::string upper = tmp / "REAL\\INNER";
    EXPECT_EQ(platform::resolve_links(upper), platform::join(real, "Inner"));
    EXPECT_EQ(platform::resolve_links(tmp / "real\\not\\yet"), platform::join(real, "not", "yet"));
    EXPECT_EQ(platform::resolve_links(tmp / "Real\\..\\Real\\.\\Inner"), platform::join(real, "Inner"));

    struct Case {
        std::string path, folder;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"C:\\Games\\VaM", "c:\\games\\vam", true},       {"C:\\Games\\VaM\\Thin", "C:\\GAMES\\VaM", true},
        {"C:\\Games\\VaM_thin", "C:\\Games\\VaM", false}, {"C:\\Games\\VaM", "C:\\", true},
        {"D:\\Games\\VaM", "C:\\Games", false},           {"C:\\Spi\xc3\xa9le\\VaM", "c:\\SPI\xc3\x89LE", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::is_same_or_inside(c.path, c.folder), c.expected) << c.path << " in " << c.folder;
    }
}

// On a volume whose file system cannot give the DOS name (RAM disks, user-mode
// file systems) the name comes from the volume GUID path and the volume's
// first mount path. Wine and NTFS give the DOS name, so that fallback is never
// taken here; its route can still be walked on a real volume and must lead to
// the name the DOS query gives, at the volume's root as well as below it.
TEST(WindowsFs, VolumeGuidNameLeadsToTheSameFinalPath) {
    TempDir tmp;
    const std::string file = tmp / "Datei \xc3\xa9 \xe6\x97\xa5.txt";
    write_file(file, "x");
    const std::string drive_root = tmp.path().substr(0, 3);
    for (const std::string& path : {file, tmp.path(), drive_root}) {
        platform::detail::Handle handle(::CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(handle.valid()) << path;
        wchar_t guid[4096];
        const DWORD n = ::GetFinalPathNameByHandleW(handle.get(), guid, 4096, FILE_NAME_NORMALIZED | VOLUME_NAME_GUID);
        ASSERT_GT(n, 0u) << path << ": " << platform::detail::error_text(::GetLastError());
        platform::detail::FinalPathAnswers answers;
        answers.guid_name = narrow(std::wstring_view(guid, n));
        const auto split = platform::detail::split_volume_guid_path(*answers.guid_name);
        ASSERT_TRUE(split) << *answers.guid_name;
        for (const std::wstring& mount : platform::detail::volume_mount_paths(widen(split->volume))) {
            answers.mount_paths.push_back(narrow(mount));
        }
        ASSERT_FALSE(answers.mount_paths.empty()) << split->volume;
        answers.as_written = "as written";
        const auto chosen = platform::detail::choose_final_path(answers);
        EXPECT_EQ(chosen.source, platform::detail::FinalPathSource::volume_mount_path) << path;
        EXPECT_EQ(chosen.path, platform::resolve_links(path)) << *answers.guid_name;
    }
}

TEST(WindowsSystem, PartitionListHoldsTheSystemDriveAsNtfs) {
    bool found = false;
    for (const platform::Partition& partition : platform::mounted_partitions()) {
        if (partition.mount_point == "C:\\") {
            found = true;
            EXPECT_EQ(partition.fs_type, "NTFS");
        }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(platform::system_drive_root(), "C:\\");
}

TEST(WindowsSystem, FoldersComeWithoutTheLongPathPrefix) {
    wchar_t module[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, module, MAX_PATH), 0u);
    const std::string exe_folder = platform::executable_folder();
    EXPECT_TRUE(starts_with_drive(exe_folder)) << exe_folder;
    // This ties the test to the name of its own program: it has to be built as test_platform.exe.
    EXPECT_TRUE(platform::is_regular_file(platform::join(exe_folder, "test_platform.exe"))) << exe_folder;
    const std::string home = platform::home_folder();
    EXPECT_TRUE(starts_with_drive(home)) << home;
    EXPECT_TRUE(platform::is_directory(home)) << home;
}

TEST(WindowsSystem, EnvironmentNamesAreFoundWhateverTheirCase) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"zur_vpr_probe_variable", L"wert \u00e4\u00f6\u00fc"));
    // The list is a copy, so the variable can be removed again before the assertion, which might
    // leave the test early.
    const auto variables = platform::environment_variables();
    ::SetEnvironmentVariableW(L"zur_vpr_probe_variable", nullptr);
    ASSERT_TRUE(variables.count("ZUR_VPR_PROBE_VARIABLE"));
    EXPECT_EQ(variables.at("ZUR_VPR_PROBE_VARIABLE"), "wert \xc3\xa4\xc3\xb6\xc3\xbc");
}

TEST(WindowsProgram, NonAsciiInstallationFolderOnTheCommandLine) {
    TempDir tmp;
    // A hexadecimal escape takes in every hexadecimal digit that follows it. The letters b and e
    // are such digits and are therefore written as escapes themselves.
    const std::string vam = make_installation(tmp / "VaM \xc3\x9c\x62\x65r \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac");
    const ChildResult found = run_program(L"--vam-path " + quoted(vam) + L" --cli-mode unhide-files");
    EXPECT_EQ(found.status, 0u);
    EXPECT_EQ(found.out, "{\"success\":true,\"data\":\"\",\"error\":false}\n");

    // The path comes back in the result line as UTF-8 bytes, "\n" not "\r\n".
    const std::string missing = platform::join(vam, "Nicht da \xc3\xa9");
    const ChildResult failed = run_program(L"--vam-path " + quoted(missing) + L" --cli-mode unhide-files");
    // The status is 0 for a failed command too; the failure is told only by the result line.
    EXPECT_EQ(failed.status, 0u);
    const json result = json::parse(failed.out);
    EXPECT_EQ(result["data"], "ERROR: One or more of these " + missing + " " + missing + "\\VaM.exe" +
                                  " do not exist. Have you placed the files in the correct location?");
    ASSERT_FALSE(failed.out.empty());
    EXPECT_EQ(failed.out.find('\r'), std::string::npos);

    // A preset name and an output folder outside the ANSI code page name the
    // shortcut file.
    const std::string preset = "Pr\xc3\xa8s\xc3\xa9t \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac";
    const std::string out = tmp / "Ausgabe \xd0\x9f\xd1\x80\xd0\xb8";
    make_dirs(out);
    const ChildResult shortcut =
        run_program(L"--vam-path " + quoted(vam) + L" --cli-mode create-shortcut --shortcut-exe --preset-name " +
                    quoted(preset) + L" --shortcut-output-path " + quoted(out));
    EXPECT_EQ(shortcut.status, 0u);
    EXPECT_EQ(shortcut.out, "{\"success\":true,\"data\":\"\",\"error\":false}\n");
    // The two blanks after the preset belong to the name and must be kept.
    const std::string lnk = platform::join(out, "VaM_Palimor - " + preset + "  - Launch VaM.exe.lnk");
    EXPECT_EQ(platform::list_dir(out), std::vector<std::string>{"VaM_Palimor - " + preset + "  - Launch VaM.exe.lnk"});
    // No thin path was passed, so the working folder is the default: "VaM_thin" beside the
    // installation.
    EXPECT_EQ(read_through_shell(lnk).working_dir, tmp / "VaM_thin");
}

// "__desktop__" is the Desktop where the shell shows it, not "Desktop" in the
// home folder: shortcuts put there would land where the user never looks.
// Where the shell cannot name it (a redirection to a folder since removed)
// the home folder's "Desktop" is taken. One test for both: they move the same
// setting of the user.
TEST(WindowsProgram, DesktopShortcutsGoToTheShellsDesktopFolder) {
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    const std::string desktop = tmp / "OneDrive \xc3\xa9\\Desktop";
    make_dirs(desktop);
    // Named after the temporary folder, so that a shortcut put in the home
    // folder's Desktop (the host's home under Wine) is known to be this test's.
    const std::string preset = "Desktop probe " + tmp.path().substr(tmp.path().find_last_of('\\') + 1);
    const std::string name = "VaM_Palimor - " + preset + "  - Launch VaM.exe.lnk";
    const std::string home_desktop = platform::join(platform::home_folder(), "Desktop");
    ChildResult run;
    {
        MovedDesktop moved(desktop);
        EXPECT_EQ(platform::desktop_folder(), desktop);
        run = run_program(L"--vam-path " + quoted(vam) + L" --cli-mode create-shortcut --shortcut-exe --preset-name " +
                          quoted(preset) + L" --shortcut-output-path __desktop__");

        moved.move_to(tmp / "Removed\\Desktop");
        EXPECT_EQ(platform::desktop_folder(), home_desktop);
    }
    const bool stray = platform::entry_exists(platform::join(home_desktop, name));
    if (stray) platform::remove_file(platform::join(home_desktop, name));
    EXPECT_FALSE(stray) << "the shortcut went to " << home_desktop;
    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(run.out, "{\"success\":true,\"data\":\"\",\"error\":false}\n");
    ASSERT_EQ(platform::list_dir(desktop), std::vector<std::string>{name});
    EXPECT_EQ(read_through_shell(platform::join(desktop, name)).working_dir, tmp / "VaM_thin");
}

// The log folder is "C:\\VaM_Palimor_logs" (inside the Wine prefix when the
// tests run under Wine); the program never creates it, so the test does and
// takes it away again.
TEST(WindowsProgram, LogGoesToTheLogFolderOnDriveC) {
    const std::string folder = "C:\\VaM_Palimor_logs";
    const std::string log = platform::join(folder, "VaM_Palimor_10.0.0_log_B.txt");
    const bool made_folder = !platform::entry_exists(folder);
    if (made_folder) make_dirs(folder);
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM \xc3\xa9");
    const std::string preset = "Log probe \xe6\x97\xa5 " + tmp.path().substr(tmp.path().find_last_of('\\') + 1);
    const ChildResult run =
        run_program(L"--vam-path " + quoted(vam) + L" --cli-mode unhide-files --logging-level INFO" +
                    L" --preset-name " + quoted(preset));
    const std::string text = platform::is_regular_file(log) ? read_file(log) : std::string();
    if (made_folder) platform::remove_tree(folder);
    EXPECT_EQ(run.out, "{\"success\":true,\"data\":\"\",\"error\":false}\n");
    EXPECT_NE(text.find(preset), std::string::npos) << text;
    EXPECT_NE(text.find("Drive containing " + vam + " is NTFS: True "), std::string::npos) << text;
}

TEST(WindowsShortcut, ShortcutReadsBackThroughIShellLinkW) {
    TempDir tmp;
    const std::string thin = tmp / "VaM_thin \xc3\xa9";
    make_dirs(thin);
    const std::string target = platform::join(thin, "VaM (Desktop Mode).bat");
    const std::string lnk = tmp / "VaM_Palimor - Pr\xc3\xa9set  - Launch (Desktop Mode).lnk";
    platform::write_shortcut(lnk, target, "", thin);
    ASSERT_TRUE(platform::is_regular_file(lnk));
    const ShellRead read = read_through_shell(lnk);
    EXPECT_EQ(read.target, target);
    EXPECT_EQ(read.working_dir, thin);
    EXPECT_EQ(read.arguments, "");

    // A missing folder must be reported, not created.
    EXPECT_THROW(platform::write_shortcut(tmp / "No such folder\\x.lnk", target, "", thin), std::runtime_error);
    EXPECT_FALSE(platform::entry_exists(tmp / "No such folder\\x.lnk"));
}

// Names outside the ANSI code page reach the file as UTF-16: in the working
// folder's string and in the target's item list.
TEST(WindowsShortcut, NonAnsiNamesAreStoredAsUtf16) {
    TempDir tmp;
    const std::string name = "VaM_thin \xd0\x9f\xd1\x80\xd0\xb8 \xe6\x97\xa5";
    const std::string thin = tmp / name;
    make_dirs(thin);
    write_file(platform::join(thin, "VaM.exe"), "MZ");
    const std::string lnk = tmp / "VaM_Palimor - \xe6\x97\xa5  - Launch VaM.exe.lnk";
    platform::write_shortcut(lnk, platform::join(thin, "VaM.exe"), "", thin);
    EXPECT_EQ(read_through_shell(lnk).working_dir, thin);

    const std::wstring wide = widen(name);
    // Takes the text as raw bytes, two for each wchar_t on Windows, so that it can be searched for
    // in the file's content.
    const std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
    const std::string bytes = read_file(lnk);
    const auto first = bytes.find(utf16);
    ASSERT_NE(first, std::string::npos);
    // The second search starts one byte after the first hit. One copy alone would mean that either
    // the working folder or the target lost its Unicode form.
    EXPECT_NE(bytes.find(utf16, first + 1), std::string::npos) << "only one UTF-16 copy of the folder's name";
}

// A Thin VaM given in the system's long form ("\\?\C:\...") is recognised
// again by the next run: its root and the guard's probes keep their form.
TEST(WindowsPaths, ThinVaMGivenInTheLongFormIsRecognisedAgain) {
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    drop_default_folders_without_junctions(vam);
    const std::string thin = "\\\\?\\" + platform::make_absolute(tmp / "VaM_thin");
    RunOptions options;
    options.ntfs = true;
    for (const char* mode : {"create-thin", "create-thin", "delete-thin"}) {
        const RunOutput output = run_cli({"--vam-path", vam, "--vam-thin-path", thin, "--cli-mode", mode}, options);
        EXPECT_EQ(output.result()["success"], true) << mode << ": " << output.out << output.err;
    }
    EXPECT_FALSE(platform::entry_exists(tmp / "VaM_thin"));
}

// Names ending in a dot or a blank are carried as listed: the system's
// full-path rules would make "x." into "x" and "y " into "y".
TEST(WindowsFs, NamesEndingInADotOrABlankAreLinkedAsListed) {
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    drop_default_folders_without_junctions(vam);
    const std::string vam_long = "\\\\?\\" + platform::make_absolute(vam);
    platform::write_file(vam_long + "\\x.", "dot");
    platform::write_file(vam_long + "\\Saves\\y ", "blank");
    const std::vector<std::string> top = platform::list_dir(vam);
    if (std::find(top.begin(), top.end(), "x.") == top.end()) GTEST_SKIP() << "no name ending in a dot here";
    platform::create_directories(vam_long + "\\AddonPackages\\sub.");
    write_package(tmp / "A.B.1.var");
    platform::copy_file_keep_times(tmp / "A.B.1.var", vam_long + "\\AddonPackages\\sub.\\A.B.1.var");

    const std::string payload = tmp / "payload.json";
    write_file(payload, json{{"selected_var_files_var", {"A.B.1.var"}}}.dump());
    RunOptions options;
    options.ntfs = true;
    const RunOutput output = run_cli({"--vam-path", vam, "--vam-thin-path", tmp / "VaM_thin", "--cli-mode",
                                      "create-thin", "--payload-path", payload},
                                     options);
    ASSERT_EQ(output.result()["success"], true) << output.out;
    EXPECT_EQ(output.result()["data"]["all_vars"], json::array({"sub.\\A.B.1.var"}));
    const std::string thin_long = "\\\\?\\" + platform::make_absolute(tmp / "VaM_thin");
    EXPECT_EQ(platform::read_file(thin_long + "\\x."), "dot");
    EXPECT_EQ(platform::read_file(thin_long + "\\Saves\\y "), "blank");
    EXPECT_EQ(platform::link_count(vam_long + "\\x."), 2u);
    EXPECT_EQ(platform::link_count(vam_long + "\\AddonPackages\\sub.\\A.B.1.var"), 2u);
    const std::vector<std::string> thin_top = platform::list_dir(tmp / "VaM_thin");
    EXPECT_EQ(std::count(thin_top.begin(), thin_top.end(), "x"), 0) << "a trimmed name was made";

    const RunOutput deleted =
        run_cli({"--vam-path", vam, "--vam-thin-path", tmp / "VaM_thin", "--cli-mode", "delete-thin"}, options);
    EXPECT_EQ(deleted.result()["success"], true) << deleted.out << deleted.err;
    EXPECT_EQ(platform::link_count(vam_long + "\\x."), 1u);
}

// Junctions lead only to folders of local volumes: a target on a share is
// refused before the folder is made.
TEST(WindowsFs, JunctionToAShareIsRefusedBeforeAnythingIsMade) {
    TempDir tmp;
    make_dirs(tmp / "Thin");
    for (const std::string& target :
         {std::string("\\\\server\\share\\VaM\\Custom"), std::string("\\\\?\\UNC\\server\\share\\VaM")}) {
        try {
            platform::make_junction(target, tmp / "Thin\\Custom");
            ADD_FAILURE() << target;
        } catch (const platform::FsError& e) {
            EXPECT_NE(std::string(e.what()).find("[WinError 50]"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("network share"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(platform::entry_exists(tmp / "Thin\\Custom")) << target;
    }
}

// Names that UTF-8 cannot spell (an unpaired surrogate) beside the name they
// would be narrowed to: the removal keeps each name as listed, in UTF-16.
TEST(WindowsFs, RemovalKeepsNamesThatUtf8CannotSpell) {
    TempDir tmp;
    const std::wstring thin = widen("\\\\?\\" + platform::make_absolute(tmp / "Thin"));
    make_dirs(tmp / "Thin");
    write_file(tmp / "outside.txt", "outside");
    const std::wstring lone = thin + L"\\x\xD800";
    const std::wstring replaced = thin + L"\\x\xFFFD";
    if (!::CreateDirectoryW(lone.c_str(), nullptr)) GTEST_SKIP() << "no name with an unpaired surrogate here";
    const std::wstring inner = lone + L"\\inner.txt";
    HANDLE file = ::CreateFileW(inner.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::CloseHandle(file);
    ASSERT_TRUE(
        ::CreateHardLinkW(replaced.c_str(), widen(platform::make_absolute(tmp / "outside.txt")).c_str(), nullptr));
    if (platform::list_dir(tmp / "Thin").size() != 2) GTEST_SKIP() << "the two names are one entry here";
    platform::remove_tree(tmp / "Thin");
    EXPECT_FALSE(platform::entry_exists(tmp / "Thin"));
    EXPECT_EQ(read_file(tmp / "outside.txt"), "outside");
}
