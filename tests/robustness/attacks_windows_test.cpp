// Attacks that need what Windows has: a second drive letter for the folder of
// the main installation (what "subst" makes). Two names that differ only in
// letter case, which Windows cannot make here, are made on the host:
// case_collision_wine_test.sh.
#include "platform/detail/windows.hpp"

#include <gtest/gtest.h>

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
            check_outcome(output, failure("safe_rm_error", "Failed remove thin dir "),
                          std::string(command) + " " + thin);
            EXPECT_EQ(changes_to_main(main_before, inst.vam), "") << command << " " << thin;
        }
    }
}
