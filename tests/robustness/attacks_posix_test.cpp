// Attacks that need what POSIX has: other names of the main installation that
// no path text shows (bind mounts), file systems mounted inside a Thin VaM,
// and a local process that swaps folders for symbolic links while a removal
// runs. Mounts are made in a child process with a mount namespace of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bad_input.hpp"
#include "fixtures/mount_namespace.hpp"

using namespace bad_input;
using fixtures::json;
namespace fs = std::filesystem;

namespace {

int race_rounds(int by_default) {
    const char* text = std::getenv("PALIMOR_RACE_ROUNDS");
    return text && std::atoi(text) > 0 ? std::atoi(text) : by_default;
}

// The findings of one run inside a child: what differs from what a case
// expects, or "".
std::string outcome_findings(const fixtures::RunOutput& output, const std::string& error_start, int status,
                             const std::string& name) {
    if (output.status != status) {
        return name + ": status " + std::to_string(output.status) + " (expected " + std::to_string(status) +
               "), stdout " + output.out + ", stderr " + output.err + "\n";
    }
    if (status != 0) {
        return output.err.find(error_start) == std::string::npos
                   ? name + ": standard error lacks \"" + error_start + "\": " + output.err + "\n"
                   : "";
    }
    const json result = json::parse(output.out, nullptr, false);
    const std::string error =
        result.is_object() && result["error"].is_string() ? result["error"].get<std::string>() : std::string();
    return error.rfind(error_start, 0) == 0 ? "" : name + ": " + output.out + "\n";
}

std::string differences(const std::map<std::string, fixtures::EntryState>& before, const std::string& root,
                        const std::string& name) {
    const std::string text = fixtures::describe_differences(before, fixtures::snapshot_tree(root));
    return text.empty() ? "" : name + ": " + root + " changed:\n" + text;
}

}  // namespace

TEST(Attack, OtherNamesOfTheMainInstallationAreRefused) {
    // After any link build VaM.exe has two names, and the guard alone takes
    // the main installation for a Thin VaM; a bind mount of it (or of a folder
    // above it) is a name that resolving links does not reveal.
    Installation inst;
    const std::string base = inst.tmp / "B";
    const std::string vam = fixtures::make_installation(base + "/VaM");
    fixtures::write_file(vam + "/Saves/scene/mine.json", "{}");
    fixtures::write_package(vam + "/AddonPackages/A.B.1.var");
    fixtures::make_dirs(base + "/old");
    platform::hard_link(vam + "/VaM.exe", base + "/old/VaM.exe");
    fixtures::make_dirs(base + "/alias");
    fixtures::make_dirs(inst.tmp / "second");
    const auto before = fixtures::snapshot_tree(vam);
    const auto old_before = fixtures::snapshot_tree(base + "/old");

    std::string skip;
    const auto findings = fixtures::in_private_mount_namespace(
        [&] {
            std::string found;
            if (std::string e = fixtures::bind_mount(vam, base + "/alias"); !e.empty()) return "bind: " + e;
            // The same file system seen a second time, above the installation.
            if (std::string e = fixtures::bind_mount(base, inst.tmp / "second"); !e.empty()) return "bind: " + e;
            const std::vector<std::string> thins = {base + "/alias", base + "/alias/inside", inst.tmp / "second/VaM",
                                                    inst.tmp / "second/VaM/Saves", inst.tmp / "second"};
            for (const std::string& thin : thins) {
                for (const char* command : {"delete-thin", "create-thin"}) {
                    const std::string name = std::string(command) + " on " + thin;
                    const fixtures::RunOutput output = fixtures::run_cli(
                        {"--vam-path", vam, "--vam-thin-path", thin, "--cli-mode", command}, inst.options(true));
                    found += outcome_findings(output, "safe_rm_error", 0, name);
                    found += differences(before, vam, name);
                    found += differences(old_before, base + "/old", name);
                }
            }
            return found;
        },
        skip);
    if (!findings) GTEST_SKIP() << skip;
    EXPECT_EQ(*findings, "");
    EXPECT_EQ(fixtures::describe_differences(before, fixtures::snapshot_tree(vam)), "");
}

TEST(Attack, RemovalNeverEntersAMountPoint) {
    // A file system mounted anywhere inside a Thin VaM is a junction in all
    // but name: the removal stops there and removes nothing beneath it.
    struct Case {
        std::string name;
        std::string mount_point;  // relative to the Thin VaM; "" is the Thin VaM itself
        std::string source;       // bind mount of this folder; "" mounts a tmpfs
    };
    Installation inst;
    const std::string outside = inst.tmp / "outside";
    fixtures::write_file(outside + "/kept.txt", "kept");
    fixtures::write_file(outside + "/deep/also.txt", "also");
    const std::vector<Case> cases = {
        {"a bind mount of a folder outside", "bound", outside},
        {"a bind mount of the main installation", "AddonPackagesFilePrefs/main", inst.vam},
        {"a tmpfs deep inside", "AddonPackages/sub/tmp", ""},
        {"the Thin VaM itself a tmpfs", "", ""},
    };
    for (const Case& c : cases) {
        if (platform::entry_exists(inst.thin)) platform::remove_tree(inst.thin);
        check_outcome(inst.run({"--cli-mode", "create-thin"}), success(), c.name + ": the build");
        const std::string point = c.mount_point.empty() ? inst.thin : inst.thin + "/" + c.mount_point;
        fixtures::make_dirs(point);
        const auto main_before = fixtures::snapshot_main(inst.vam);
        const auto outside_before = fixtures::snapshot_tree(outside);
        std::string skip;
        const auto findings = fixtures::in_private_mount_namespace(
            [&] {
                const std::string error =
                    c.source.empty() ? fixtures::mount_tmpfs(point) : fixtures::bind_mount(c.source, point);
                if (!error.empty()) return "mount: " + error;
                if (c.source.empty()) {
                    // A fresh file system: marked, so that it looks like the
                    // Thin VaM itself, and holding something to lose.
                    fixtures::write_file(point + "/__DO_NOT_DELETE_FILES_HERE__", "in the mount");
                    fixtures::write_file(point + "/inside the mount.txt", "stays");
                }
                const auto mounted_before = fixtures::snapshot_tree(point);
                std::string found;
                found += outcome_findings(inst.run({"--cli-mode", "delete-thin"}), "mount point", 1, "delete-thin");
                found += outcome_findings(inst.run({"--cli-mode", "create-thin"}), "Error removing previous state: ", 0,
                                          "create-thin");
                found += differences(mounted_before, point, "the mounted file system");
                found += changes_to_main(main_before, inst.vam);
                found += differences(outside_before, outside, "outside");
                return found;
            },
            skip);
        if (!findings) GTEST_SKIP() << skip;
        EXPECT_EQ(*findings, "") << c.name;
        EXPECT_EQ(changes_to_main(main_before, inst.vam), "") << c.name;
        EXPECT_EQ(fixtures::describe_differences(outside_before, fixtures::snapshot_tree(outside)), "") << c.name;
    }
}

TEST(Attack, RemovalNeverFollowsAFolderSwappedForALink) {
    // A local process swaps a folder inside the Thin VaM, or the Thin VaM
    // itself, for a symbolic link to a folder outside, over and over, while
    // delete-thin runs. Whatever the removal's outcome, nothing outside goes.
    Installation inst;
    const std::string outside = inst.tmp / "outside";
    for (int i = 0; i < 200; ++i) fixtures::write_file(outside + "/f" + std::to_string(i) + ".txt", "precious");
    fixtures::write_file(outside + "/__DO_NOT_DELETE_FILES_HERE__", "");
    const auto outside_before = fixtures::snapshot_tree(outside);
    const auto main_before = fixtures::snapshot_main(inst.vam);

    const int rounds = race_rounds(6);
    for (int round = 0; round < rounds; ++round) {
        const bool swap_root = round % 2 == 1;
        if (platform::entry_exists(inst.thin)) platform::remove_tree(inst.thin);
        fs::remove(inst.thin + "_away");
        fixtures::write_file(inst.thin + "/__DO_NOT_DELETE_FILES_HERE__", "");
        for (int i = 0; i < 200; ++i) fixtures::write_file(inst.thin + "/victim/f" + std::to_string(i) + ".txt", "");
        const std::string swapped = swap_root ? inst.thin : inst.thin + "/victim";
        const std::string away = swap_root ? inst.thin + "_away" : inst.thin + "/victim_away";

        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            std::error_code ec;
            while (!stop) {
                fs::rename(swapped, away, ec);
                if (ec) continue;
                fs::create_directory_symlink(outside, swapped, ec);
                std::this_thread::yield();
                fs::remove(swapped, ec);
                fs::rename(away, swapped, ec);
            }
        });
        const fixtures::RunOutput output = inst.run({"--cli-mode", "delete-thin"});
        stop = true;
        swapper.join();
        // Put back whatever the swapper left half done.
        std::error_code ec;
        if (fs::is_symlink(swapped, ec)) fs::remove(swapped, ec);
        if (fs::exists(away, ec) && !fs::exists(swapped, ec)) fs::rename(away, swapped, ec);

        ASSERT_EQ(fixtures::describe_differences(outside_before, fixtures::snapshot_tree(outside)), "")
            << "round " << round << (swap_root ? " (the Thin VaM swapped)" : " (a folder inside swapped)") << ": "
            << output.out << output.err;
        ASSERT_EQ(changes_to_main(main_before, inst.vam), "") << "round " << round;
    }
    if (platform::entry_exists(inst.thin)) platform::remove_tree(inst.thin);
}
