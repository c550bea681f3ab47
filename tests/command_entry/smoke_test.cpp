#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"

using namespace fixtures;

TEST(Smoke, UnhideFilesSucceedsOnAnInstallation) {
    TempDir tmp;
    const std::string vam = make_installation(tmp / "VaM");
    const RunOutput output = run_cli({"--vam-path", vam, "--cli-mode", "unhide-files"});
    EXPECT_EQ(output.status, 0) << output.err;
    EXPECT_EQ(output.out, "{\"success\":true,\"data\":\"\",\"error\":false}\n");
}
