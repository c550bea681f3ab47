// What a careless user or a hostile local process could do to make a run
// remove or change what is not its Thin VaM: a folder that only looks like a
// Thin VaM, another installation given as the Thin VaM, two runs on one Thin
// VaM at once, a name that leads into the main installation where the run
// writes, a removal that stops part-way. Each case checks the main
// installation (and what else must stay) byte for byte. Mount points and
// folders swapped for links while a removal runs: attacks_posix_test.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bad_input.hpp"
#include "fixtures/capabilities.hpp"

using namespace bad_input;
using fixtures::json;

namespace {

// Rounds of the tests that race two runs: a few in every test run, many more
// when PALIMOR_RACE_ROUNDS asks for them.
int race_rounds(int by_default) {
    const char* text = std::getenv("PALIMOR_RACE_ROUNDS");
    return text && std::atoi(text) > 0 ? std::atoi(text) : by_default;
}

// Holds the run lock of a Thin VaM on a thread of its own (a lock's owner may
// take it again, so the run under test must be another thread), until the
// object goes.
class LockHolder {
public:
    explicit LockHolder(const std::string& thin) {
        thread_ = std::thread([this, thin] {
            std::unique_lock<std::mutex> lock(mutex_);
            try {
                const platform::RunLock held(thin);
                state_ = kHeld;
                changed_.notify_all();
                changed_.wait(lock, [this] { return release_; });
            } catch (const std::exception& e) {
                error_ = e.what();
                state_ = kFailed;
                changed_.notify_all();
            }
        });
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return state_ != kStarting; });
    }
    ~LockHolder() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            release_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    bool held() const { return state_ == kHeld; }
    const std::string& error() const { return error_; }

private:
    enum State { kStarting, kHeld, kFailed };
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = kStarting;
    bool release_ = false;
    std::string error_;
    std::thread thread_;
};

void give_second_name(const std::string& file, const std::string& second) {
    fixtures::make_dirs(platform::parent_path(platform::make_absolute(second)));
    platform::hard_link(file, second);
}

}  // namespace

TEST(Attack, FolderNamedVaMExeIsNoMarkOfAThinVaM) {
    // A folder's link count is 2 and more on POSIX: only a file's names count.
    Installation inst;
    const std::string user = inst.tmp / "user";
    fixtures::make_dirs(platform::join(user, "VaM.exe", "inner"));
    fixtures::write_file(platform::join(user, "precious.txt"), "keep");
    const auto before = fixtures::snapshot_tree(user);
    const auto main_before = fixtures::snapshot_main(inst.vam);
    for (const char* command : {"delete-thin", "create-thin"}) {
        const fixtures::RunOutput output =
            fixtures::run_cli({"--vam-path", inst.vam, "--vam-thin-path", user, "--cli-mode", command}, inst.options());
        check_outcome(output, failure("safe_rm_error", "Failed remove thin dir " + user), command);
        EXPECT_EQ(fixtures::describe_differences(before, fixtures::snapshot_tree(user)), "") << command;
        EXPECT_EQ(changes_to_main(main_before, inst.vam), "") << command;
    }
}

TEST(Attack, AnotherInstallationGivenAsTheThinVaMIsRefused) {
    // The other installation was once link-built, so its VaM.exe has a second
    // name; that makes it no Thin VaM of this installation.
    Installation inst;
    const std::string other = fixtures::make_installation(inst.tmp / "Other VaM");
    fixtures::write_file(platform::join(other, "Saves", "mine.json"), "{\"mine\": true}");
    give_second_name(platform::join(other, "VaM.exe"), inst.tmp / "Other VaM_thin\\VaM.exe");
    const auto before = fixtures::snapshot_tree(other);
    for (const char* command : {"delete-thin", "create-thin"}) {
        const fixtures::RunOutput output = fixtures::run_cli(
            {"--vam-path", inst.vam, "--vam-thin-path", other, "--cli-mode", command}, inst.options(true));
        check_outcome(output, failure("safe_rm_error", "Failed remove thin dir " + other), command);
        EXPECT_EQ(fixtures::describe_differences(before, fixtures::snapshot_tree(other)), "") << command;
    }
    // Its own Thin VaM, marked only by that second name, is still one of its own.
    const fixtures::RunOutput own = fixtures::run_cli(
        {"--vam-path", other, "--vam-thin-path", inst.tmp / "Other VaM_thin", "--cli-mode", "delete-thin"},
        inst.options(true));
    check_outcome(own, success(), "the other installation's own Thin VaM");
    EXPECT_FALSE(platform::entry_exists(inst.tmp / "Other VaM_thin"));
    EXPECT_EQ(platform::link_count(platform::join(other, "VaM.exe")), 1u);
}

TEST(Attack, SecondRunOnOneThinVaMFailsAtOnceAndChangesNothing) {
    Installation inst;
    fixtures::write_package(platform::join(inst.vam, "AddonPackages", "A.B.1.var"));
    const std::string payload_bytes = json{{"selected_var_files_var", {"A.B.1.var"}}}.dump();
    check_outcome(inst.run({"--cli-mode", "create-thin", "--payload-path", inst.payload(payload_bytes)}), success(),
                  "the first build");
    const auto thin_before = fixtures::snapshot_tree(inst.thin);
    const auto main_before = fixtures::snapshot_main(inst.vam);
    const std::string busy = "Another run is changing the Thin VaM '" + inst.thin + "'";
    {
        LockHolder other_run(inst.thin);
        ASSERT_TRUE(other_run.held()) << other_run.error();
        check_outcome(inst.run({"--cli-mode", "create-thin", "--payload-path", inst.payload(payload_bytes)}),
                      failure("Error removing previous state: " + busy), "create-thin meanwhile");
        check_outcome(inst.run({"--cli-mode", "delete-thin"}), no_result_line(1, busy), "delete-thin meanwhile");
        EXPECT_EQ(fixtures::describe_differences(thin_before, fixtures::snapshot_tree(inst.thin)), "");
        EXPECT_EQ(changes_to_main(main_before, inst.vam), "");
    }
    // Once the other run has ended, the Thin VaM is free again.
    check_outcome(inst.run({"--cli-mode", "delete-thin"}), success(), "delete-thin afterwards");
    EXPECT_FALSE(platform::entry_exists(inst.thin));
}

TEST(Attack, ConcurrentRunsOnOneThinVaMLeaveTheMainInstallationUnchanged) {
    // A copy build and a link build (or a removal) started together: one of
    // them may find the other's lock, and no file of the main installation
    // may change.
    Installation inst;
    fixtures::drop_default_folders_without_junctions(inst.vam);
    for (int i = 0; i < 20; ++i) {
        fixtures::write_package(platform::join(inst.vam, "AddonPackages", "A.P" + std::to_string(i) + ".1.var"));
        fixtures::write_file(platform::join(inst.vam, "file" + std::to_string(i) + ".txt"), std::string(4096, 'x'));
    }
    json requests = json::array();
    for (int i = 0; i < 20; ++i) requests.push_back("A.P" + std::to_string(i) + ".1.var");
    const auto main_before = fixtures::snapshot_main(inst.vam, false);
    const std::string busy = "Error removing previous state: Another run is changing the Thin VaM";

    const int rounds = race_rounds(8);
    for (int round = 0; round < rounds; ++round) {
        const bool second_deletes = round % 3 == 2;
        std::vector<std::string> payloads;
        for (int run = 0; run < 2; ++run) {
            payloads.push_back(inst.tmp / ("payload" + std::to_string(run) + ".json"));
            fixtures::write_file(payloads.back(), json{{"selected_var_files_var", requests}}.dump());
        }
        fixtures::RunOutput outputs[2];
        std::atomic<int> ready{0};
        auto start = [&](int run) {
            std::vector<std::string> args = {"--vam-path", inst.vam, "--vam-thin-path", inst.thin, "--cli-mode"};
            if (run == 1 && second_deletes) {
                args.push_back("delete-thin");
            } else {
                args.insert(args.end(), {"create-thin", "--payload-path", payloads[run]});
                if (run == 0) args.push_back("--copy-files");
            }
            ++ready;
            while (ready < 2) std::this_thread::yield();
            outputs[run] = fixtures::run_cli(args, inst.options(true));
        };
        std::thread first(start, 0);
        std::thread second(start, 1);
        first.join();
        second.join();
        for (int run = 0; run < 2; ++run) {
            const std::string name = "round " + std::to_string(round) + ", run " + std::to_string(run);
            if (run == 1 && second_deletes) {
                // Removed, or refused while the build held the lock, or
                // nothing there yet (then the guard refuses).
                EXPECT_TRUE(outputs[run].status == 0 || outputs[run].err.find("Another run") != std::string::npos)
                    << name << ": " << outputs[run].out << outputs[run].err;
                continue;
            }
            const json result = outputs[run].result();
            const bool locked_out =
                result["error"].is_string() && result["error"].get<std::string>().rfind(busy, 0) == 0;
            EXPECT_TRUE(result["success"] == true || locked_out) << name << ": " << outputs[run].out;
        }
        ASSERT_EQ(changes_to_main(main_before, inst.vam, false), "") << "round " << round;
    }
}

TEST(Attack, NothingIsWrittenThroughAnExistingName) {
    Installation inst;
    // The thin contents file is another name of a file of the main
    // installation: it is replaced, and that file keeps its bytes.
    const std::string contents = platform::join(inst.vam, "VaM_Palimor_10.0.0_thin_contents.json");
    const std::string precious = platform::join(inst.vam, "precious.json");
    fixtures::write_file(precious, "{\"precious\": true}");
    platform::hard_link(precious, contents);
    fixtures::RunOptions options = inst.options();
    options.environment["ZUR_VPR_DEVEXECUTABLE"] = "1";
    const fixtures::RunOutput output =
        fixtures::run_cli({"--vam-path", inst.vam, "--vam-thin-path", inst.thin, "--cli-mode", "create-thin"}, options);
    check_outcome(output, success(), "create-thin with the thin contents file");
    EXPECT_EQ(fixtures::read_file(precious), "{\"precious\": true}");
    EXPECT_EQ(platform::link_count(precious), 1u);
    EXPECT_EQ(json::parse(fixtures::read_file(contents))["all_vars"], json::array());

    // A copy never opens an existing name: it may be a hard link into the
    // main installation (placed there by a concurrent run).
    fixtures::TempDir tmp;
    fixtures::write_file(tmp / "source.txt", "source");
    fixtures::write_file(tmp / "main file.txt", "main");
    platform::hard_link(tmp / "main file.txt", tmp / "destination.txt");
    EXPECT_THROW(platform::copy_file_keep_times(tmp / "source.txt", tmp / "destination.txt"), platform::FsError);
    EXPECT_THROW(platform::create_new_file(tmp / "destination.txt", "warning"), platform::FsError);
    EXPECT_EQ(fixtures::read_file(tmp / "main file.txt"), "main");
    // The same file under a second name is refused as well.
    EXPECT_THROW(platform::copy_file_keep_times(tmp / "main file.txt", tmp / "destination.txt"), platform::FsError);
    EXPECT_EQ(fixtures::read_file(tmp / "main file.txt"), "main");
}

TEST(Attack, RemovalThatStopsPartWayLeavesAThinVaMTheNextRunRecognises) {
    // Copy build: the warning file is its only mark. The entry that cannot go
    // is one the folder lists after the warning file, so that a removal in
    // listing order would take the mark first and leave a folder no run may
    // remove again.
    Installation inst;
    check_outcome(inst.run({"--cli-mode", "create-thin"}), success(), "the build");
    const std::string warning = platform::join(inst.thin, "__DO_NOT_DELETE_FILES_HERE__");
    std::string blocker;
    for (int i = 0; i < 256 && blocker.empty(); i += 16) {
        for (int j = i; j < i + 16; ++j) fixtures::write_file(platform::join(inst.thin, "x" + std::to_string(j)), "x");
        bool after_warning = false;
        for (const std::string& name : platform::list_dir(inst.thin)) {
            if (name == "__DO_NOT_DELETE_FILES_HERE__") after_warning = true;
            if (after_warning && name.rfind("x", 0) == 0) {
                blocker = platform::join(inst.thin, name);
                break;
            }
        }
    }
    if (blocker.empty()) blocker = platform::join(inst.thin, "x0");
    const auto main_before = fixtures::snapshot_main(inst.vam);
    {
        fixtures::Undeletable stuck(blocker);
        if (!stuck.made()) GTEST_SKIP() << stuck.reason();
        check_outcome(inst.run({"--cli-mode", "delete-thin"}), no_result_line(1, ""), "the stopped removal");
        EXPECT_TRUE(platform::entry_exists(blocker));
        EXPECT_TRUE(platform::exists(warning)) << "the mark went before the removal was done";
    }
    check_outcome(inst.run({"--cli-mode", "delete-thin"}), success(), "the next removal");
    EXPECT_FALSE(platform::entry_exists(inst.thin));
    EXPECT_EQ(changes_to_main(main_before, inst.vam), "");
}
