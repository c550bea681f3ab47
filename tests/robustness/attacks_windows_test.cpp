// Attacks that need what Windows has: a second drive letter for the folder of
// the main installation (what "subst" makes), and two names that differ only
// in letter case in a folder that tells them apart, carried into a Thin VaM
// that does not.
#include "platform/detail/windows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bad_input.hpp"
#include "fixtures/capabilities.hpp"

using namespace bad_input;
using fixtures::json;
using platform::detail::widen;

namespace {

// A drive letter that leads to `folder` while the object lives.
class DriveAlias {
public:
    explicit DriveAlias(const std::string& folder) : target_(widen(folder)) {
        const DWORD used = ::GetLogicalDrives();
        for (wchar_t letter = L'Y'; letter > L'H'; --letter) {
            if (used & (1u << (letter - L'A'))) continue;
            const std::wstring drive = std::wstring(1, letter) + L":";
            if (::DefineDosDeviceW(0, drive.c_str(), target_.c_str())) {
                drive_ = drive;
                return;
            }
            reason_ = "DefineDosDeviceW failed with " + std::to_string(::GetLastError());
        }
        if (reason_.empty()) reason_ = "no free drive letter";
    }
    ~DriveAlias() {
        if (!drive_.empty()) {
            ::DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, drive_.c_str(), target_.c_str());
        }
    }
    bool made() const { return !drive_.empty(); }
    const std::string& reason() const { return reason_; }
    // The drive's root, "Y:\".
    std::string root() const { return platform::detail::narrow(drive_) + "\\"; }

private:
    std::wstring target_;
    std::wstring drive_;
    std::string reason_;
};

}  // namespace

TEST(Attack, DriveLetterForTheMainInstallationIsRefused) {
    Installation inst;
    fixtures::make_dirs(inst.tmp / "old");
    platform::hard_link(platform::join(inst.vam, "VaM.exe"), inst.tmp / "old\\VaM.exe");
    const auto main_before = fixtures::snapshot_main(inst.vam);
    // A drive letter for the installation's folder (what "subst" makes), or,
    // where the system does not let one be defined (Wine), the second letter
    // that the test prefix gives drive C:.
    std::vector<std::string> thins;
    DriveAlias of_main(inst.vam);
    if (of_main.made() && platform::exists(of_main.root() + "VaM.exe")) {
        thins = {of_main.root(), of_main.root() + "inside"};
    }
    const std::string vam = platform::make_absolute(inst.vam);
    if (vam.rfind("C:\\", 0) == 0 && platform::exists("Y:\\" + vam.substr(3) + "\\VaM.exe")) {
        thins.push_back("Y:\\" + vam.substr(3));
        thins.push_back("Y:\\" + vam.substr(3) + "\\inside");
    }
    if (thins.empty()) GTEST_SKIP() << "no second drive letter for the installation here: " << of_main.reason();
    for (const std::string& thin : thins) {
        for (const char* command : {"delete-thin", "create-thin"}) {
            const fixtures::RunOutput output = fixtures::run_cli(
                {"--vam-path", inst.vam, "--vam-thin-path", thin, "--cli-mode", command}, inst.options(true));
            check_outcome(output, failure("safe_rm_error", "Failed remove thin dir "), std::string(command) + " " + thin);
            EXPECT_EQ(changes_to_main(main_before, inst.vam), "") << command << " " << thin;
        }
    }
}

TEST(Attack, NamesDifferingOnlyInLetterCaseNeverChangeTheMainInstallation) {
    // Two files of the main installation's Saves whose names differ only in
    // letter case: the second finds the first one's hard link in the Thin VaM
    // where its own name should go. Copying over it would write into the main
    // installation's other file; the step fails instead.
    Installation inst;
    fixtures::drop_default_folders_without_junctions(inst.vam);
    const std::string lower = platform::join(inst.vam, "Saves", "x.json");
    fixtures::write_file(lower, "LOWER-MAIN");
    // A name that differs only in case needs the POSIX semantics of CreateFileW.
    const std::wstring upper = widen(platform::join(inst.vam, "Saves", "X.json"));
    HANDLE file = ::CreateFileW(upper.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_POSIX_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no second name in another letter case here";
    DWORD written = 0;
    ::WriteFile(file, "UPPER", 5, &written, nullptr);
    ::CloseHandle(file);
    const std::vector<std::string> names = platform::list_dir(platform::join(inst.vam, "Saves"));
    if (std::count(names.begin(), names.end(), "X.json") == 0 || std::count(names.begin(), names.end(), "x.json") == 0) {
        GTEST_SKIP() << "this file system keeps no two names that differ only in letter case";
    }
    const auto main_before = fixtures::snapshot_main(inst.vam, false);
    const fixtures::RunOutput output = inst.run({"--cli-mode", "create-thin"}, true);
    check_outcome(output, failure("Link non-AddonPackages "), "create-thin");
    EXPECT_EQ(changes_to_main(main_before, inst.vam, false), "");
    EXPECT_EQ(fixtures::read_file(lower), "LOWER-MAIN");
}
