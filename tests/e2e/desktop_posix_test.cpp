// "__desktop__" as the built executable takes it here: the folder "Desktop"
// in the home folder that HOME names. (The Windows build asks the shell for
// its Desktop: tests/platform/windows_test.cpp.)
#include <gtest/gtest.h>

#include "e2e/process.hpp"
#include "fixtures/fixtures.hpp"
#include "platform/fs.hpp"

using namespace fixtures;

TEST(Executable, DesktopShortcutsGoToDesktopInTheHomeFolder) {
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    const std::string home = tmp / "home";
    make_dirs(platform::join(home, "Desktop"));
    const auto output =
        e2e::run_program("env", {"HOME=" + home, PALIMOR_EXE, "--vam-path", vam, "--cli-mode", "create-shortcut",
                                 "--shortcut-exe", "--shortcut-output-path", "__desktop__"});
    EXPECT_EQ(output.status, 0) << output.err;
    EXPECT_EQ(output.out, "{\"success\":true,\"data\":\"\",\"error\":false}\n");
    EXPECT_EQ(platform::list_dir(platform::join(home, "Desktop")),
              std::vector<std::string>{"VaM_Palimor -   - Launch VaM.exe.lnk"});
}
