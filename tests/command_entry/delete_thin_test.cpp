#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/capabilities.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/thin_tree.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"

using namespace fixtures;

namespace {

const char* const kWarningFile = "__DO_NOT_DELETE_FILES_HERE__";

struct Installation {
    TempDir tmp;
    std::string vam = make_installation(tmp / "VaM");
    std::string thin = tmp / "VaM_thin";

    Installation() { drop_default_folders_without_junctions(vam); }

    RunOutput create(bool ntfs) const {
        RunOptions options;
        options.ntfs = ntfs;
        return run_cli({"--vam-path", vam, "--vam-thin-path", thin, "--cli-mode", "create-thin"}, options);
    }
    RunOutput remove(const std::string& path, RunOptions options = {}) const {
        return run_cli(
            {"--vam-path", vam, "--vam-thin-path", path, "--cli-mode", "delete-thin", "--logging-level", "INFO"},
            options);
    }
};

// The message is in data and the short code is in error. The path must be given in the absolute
// form that the command reports.
json refused(const std::string& path) {
    return json{{"success", false}, {"data", "Failed remove thin dir " + path}, {"error", "safe_rm_error"}};
}

json removed(const std::string& path) { return json{{"success", true}, {"data", path}, {"error", false}}; }

}  // namespace

TEST(DeleteThin, CopyBuildIsRecognisedByItsWarningFileAlone) {
    Installation in;
    write_file(platform::join(in.vam, "Custom", "look.json"), "look");
    ASSERT_EQ(in.create(false).result()["success"], true);
    // Confirms that VaM.exe cannot serve as the mark here, which leaves the warning file as the
    // reason for acceptance.
    EXPECT_EQ(platform::link_count(platform::join(in.thin, "VaM.exe")), 1u);

    const RunOutput output = in.remove(in.thin);
    EXPECT_EQ(output.result(), removed(in.thin));
    EXPECT_FALSE(platform::entry_exists(in.thin));
    EXPECT_EQ(read_file(platform::join(in.vam, "Custom", "look.json")), "look");
}

TEST(DeleteThin, LinkBuildIsRecognisedByItsVaMExeWithoutTheWarningFile) {
    Installation in;
    write_file(platform::join(in.vam, "Saves", "options.json"), "{}");
    ASSERT_EQ(in.create(true).result()["success"], true);
    // Takes away the warning file, so the second name of VaM.exe is the mark that remains.
    platform::remove_file(platform::join(in.thin, kWarningFile));

    EXPECT_EQ(in.remove(in.thin).result(), removed(in.thin));
    EXPECT_FALSE(platform::entry_exists(in.thin));
    // The counts fall from 2 back to 1: the names in the thin VaM are gone and the files of the
    // main installation are still there.
    EXPECT_EQ(platform::link_count(platform::join(in.vam, "VaM.exe")), 1u);
    EXPECT_EQ(platform::link_count(platform::join(in.vam, "Saves", "options.json")), 1u);
}

// A copied VaM.exe has one name, so without the warning file neither mark is left and the folder
// must stay as it is.
TEST(DeleteThin, CopyBuildWithoutItsWarningFileIsRefused) {
    Installation in;
    ASSERT_EQ(in.create(false).result()["success"], true);
    platform::remove_file(platform::join(in.thin, kWarningFile));
    const auto before = snapshot_tree(in.thin);
    EXPECT_EQ(in.remove(in.thin).result(), refused(in.thin));
    EXPECT_EQ(describe_differences(before, snapshot_tree(in.thin)), "");
}

TEST(DeleteThin, NothingAtThePathIsRefusedWithItsAbsolutePath) {
    Installation in;
    // The dot segment and the trailing separator must be gone from the reported path, which is
    // expected as plain tmp/missing.
    const std::string written = in.tmp.path() + native("\\.\\missing\\");
    EXPECT_EQ(in.remove(written).result(), refused(in.tmp / "missing"));
}

TEST(DeleteThin, LogsTheFolderItDeletes) {
    Installation in;
    ASSERT_EQ(in.create(false).result()["success"], true);
    const std::string root = in.tmp / "sysroot";
    // The log folder must exist before the run, as the logger does not create it.
    make_dirs(platform::join(root, "VaM_Palimor_logs"));
    RunOptions options;
    options.system_drive_root = root;
    in.remove(in.thin, options);
    const std::string log = read_file(platform::join(root, "VaM_Palimor_logs", "VaM_Palimor_10.0.0_log_B.txt"));
    EXPECT_NE(log.find("INFO - 'DELETING Thin folder': " + in.thin + "\n"), std::string::npos) << log;
}

// The target of the link is a real thin VaM with its warning file, so the failure is due to the
// root being a link. Unlike a refusal, it ends with status 1, an error text that names the path,
// and no JSON at all.
TEST(DeleteThin, ThinVaMRootThatIsALinkFailsWithoutRemovingAnything) {
    SKIP_WITHOUT_JUNCTIONS();
    Installation in;
    ASSERT_EQ(in.create(false).result()["success"], true);
    const std::string alias = in.tmp / "alias";
    platform::make_junction(in.thin, alias);
    const auto before = snapshot_tree(in.thin);

    const RunOutput output = in.remove(alias);

    EXPECT_EQ(output.status, 1);
    EXPECT_EQ(output.out, "");
    EXPECT_NE(output.err.find(alias), std::string::npos) << output.err;
    EXPECT_TRUE(platform::is_link(alias));
    EXPECT_EQ(describe_differences(before, snapshot_tree(in.thin)), "");
}

TEST(DeleteThin, MainInstallationIsNeverRemovedAsAThinVaM) {
    SKIP_WITHOUT_JUNCTIONS();
    Installation in;
    write_file(platform::join(in.vam, "Custom", "keep.txt"), "keep");
    // A link build gives the main VaM.exe a second name.
    ASSERT_EQ(in.create(true).result()["success"], true);
    ASSERT_EQ(platform::link_count(platform::join(in.vam, "VaM.exe")), 2u);
    const auto before = snapshot_tree(in.vam);
    const std::string alias = in.tmp / "alias_of_vam";
    platform::make_junction(in.vam, alias);
    // The cases are the installation, a folder inside it, its parent, and a junction that leads to
    // it. The last one shows that a path is judged by where it leads and not by its spelling.
    for (const std::string& path : {in.vam, platform::join(in.vam, "Saves"), in.tmp.path(), alias}) {
        EXPECT_EQ(in.remove(path).result(), refused(path)) << path;
        EXPECT_EQ(describe_differences(before, snapshot_tree(in.vam)), "") << path;
    }
    // The thin VaM lies in the parent folder, so it would have gone too if that case had been
    // accepted.
    EXPECT_TRUE(platform::exists(platform::join(in.thin, kWarningFile)));
}
