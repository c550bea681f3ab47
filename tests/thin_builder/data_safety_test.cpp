// Building and deleting a Thin VaM leaves the main installation, and what
// links inside it lead to, exactly as it was.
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

// One way of building the Thin VaM. ntfs is handed to the run through RunOptions, extra_args are
// appended to the create command only, and name serves just to tell the modes apart in failure
// messages.
struct Mode {
    const char* name;
    bool ntfs;
    std::vector<std::string> extra_args;
};

// Fills vam, on top of what make_installation creates, with entries that a careless build or
// delete could damage: odd names, deep folders, read-only files, packages, and links that lead out
// to tmp's outside folder. That folder is a sibling of vam, so it needs a snapshot of its own.
void build_rich_installation(const TempDir& tmp, const std::string& vam) {
    make_installation(vam);
    // The escapes are the UTF-8 bytes of two accented letters. A hex escape takes in every hex
    // digit that follows it, so the character after each one must not be such a digit; here they
    // are a quote and an s.
    const std::string blank = "Zo\xc3\xab's looks & m\xc3\xa1s";  // blanks and non-ASCII letters
    write_file(platform::join(vam, "readme first.txt"), "read me");
    write_file(platform::join(vam, "Custom", "Atom", "Person", blank, "look.json"), "{\"a\": 1}");
    write_file(platform::join(vam, "Custom", "Scripts", "deep", "er", "script.cs"), "class A {}");
    write_file(platform::join(vam, "locked.cfg"), "top-level read-only");
    write_file(platform::join(vam, "Custom", "locked inner.txt"), "nested read-only");
    write_file(platform::join(vam, "Saves", "scene", "my scene.json"), "{}");
    write_file(platform::join(vam, "Saves", "Person", "Appearance", blank + ".json"), "{}");
    write_file(platform::join(vam, "Saves", "saved file.json"), "saved");
    write_file(platform::join(vam, "Saves", "read-only save.json"), "ro");
    // This package names Other.Dep.latest as its dependency, which the Other.Dep.2 package in the
    // subfolder answers. Unwanted.Pkg.1 is neither selected nor depended on, so the test expects
    // two placed packages, not three.
    write_package(platform::join(vam, "AddonPackages", "Creator.Pkg.1.var"), {"Other.Dep.latest"});
    write_package(platform::join(vam, "AddonPackages", native("Sub dir\\Other.Dep.2.var")));
    write_package(platform::join(vam, "AddonPackages", "Unwanted.Pkg.1.var"));
    write_file(platform::join(vam, "AddonPackagesFilePrefs", "Creator.Pkg.1", "x.fav"));
    write_file(platform::join(vam, "VaM_Palimor_RESTORE_HIDDEN_FILES.bat"), "rem");

    // Links inside the main installation that lead outside both installations.
    write_file(tmp / "outside\\shared\\asset.txt", "shared asset");
    write_file(tmp / "outside\\shared\\nested\\more.txt", "more");
    write_file(tmp / "outside\\single.txt", "single");
    // The same outside folder is linked at the top level, in Saves and in Custom. A delete that
    // walked through any one of these links would empty the shared folder and show up in the
    // outside snapshot.
    make_symlink(tmp / "outside\\shared", platform::join(vam, "Linked Folder"), true);
    make_symlink(tmp / "outside\\single.txt", platform::join(vam, "linked file.txt"), false);
    make_symlink(tmp / "outside\\shared", platform::join(vam, "Saves", "linked saves"), true);
    make_symlink(tmp / "outside\\shared", platform::join(vam, "Custom", "inner link"), true);

    // Marked only after all contents and links are in place. Hard links share one file's
    // attributes on NTFS, so clearing the mark on a name in the Thin VaM would also change the
    // main installation's file.
    for (const std::string& path :
         {platform::join(vam, "locked.cfg"), platform::join(vam, "Custom", "locked inner.txt"),
          platform::join(vam, "Saves", "read-only save.json"), tmp / "outside\\single.txt"}) {
        set_read_only(path, true);
    }
}

}  // namespace

TEST(DataSafety, CreateAndDeleteLeaveTheMainInstallationAndLinkTargetsUnchanged) {
    SKIP_WITHOUT_JUNCTIONS();
    const std::vector<Mode> modes = {
        {"link", true, {}}, {"copy (not NTFS)", false, {}}, {"copy (--copy-files)", true, {"--copy-files"}}};
    for (const Mode& mode : modes) {
        TempDir tmp;
        const std::string vam = tmp / "VaM";
        const std::string thin = tmp / "VaM_thin";
        build_rich_installation(tmp, vam);
        const auto main_before = snapshot_tree(vam);
        const auto outside_before = snapshot_tree(tmp / "outside");

        const std::string payload = tmp / "payload.json";
        write_file(payload, json{{"selected_var_files_var", {"Creator.Pkg.1.var"}}}.dump());
        RunOptions options;
        options.ntfs = mode.ntfs;
        std::vector<std::string> args = {"--vam-path",    vam,           "--vam-thin-path", thin,
                                         "--cli-mode",    "create-thin", "--payload-path",  payload,
                                         "--preset-name", "safety"};
        args.insert(args.end(), mode.extra_args.begin(), mode.extra_args.end());
        const RunOutput created = run_cli(args, options);
        ASSERT_EQ(created.result()["success"], true) << mode.name << ": " << created.out << created.err;
        ASSERT_TRUE(platform::exists(platform::join(thin, "__DO_NOT_DELETE_FILES_HERE__"))) << mode.name;
        // The package and the dependency it names are placed.
        EXPECT_EQ(created.result()["data"]["all_vars"].size(), 2u) << mode.name << ": " << created.out;

        // While the Thin VaM exists only link counts may differ.
        auto main_during = snapshot_tree(vam);
        for (auto& [name, state] : main_during) {
            if (main_before.count(name)) state.link_count = main_before.at(name).link_count;
        }
        EXPECT_EQ(describe_differences(main_before, main_during), "") << mode.name;

        const RunOutput deleted =
            run_cli({"--vam-path", vam, "--vam-thin-path", thin, "--cli-mode", "delete-thin"}, options);
        EXPECT_EQ(deleted.result(), (json{{"success", true}, {"data", thin}, {"error", false}}))
            << mode.name << ": " << deleted.err;
        EXPECT_FALSE(platform::entry_exists(thin)) << mode.name;

        EXPECT_EQ(describe_differences(main_before, snapshot_tree(vam)), "") << mode.name;
        EXPECT_EQ(describe_differences(outside_before, snapshot_tree(tmp / "outside")), "") << mode.name;
    }
}
