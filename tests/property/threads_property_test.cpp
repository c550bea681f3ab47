// The dependency closure reads packages on several threads and takes up what
// they read in the pass's own order: on the property test's random
// installations, create-thin with one thread and with many writes the same
// result line, the same log and the same Thin VaM.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/log_records.hpp"
#include "fixtures/thin_tree.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "property/world.hpp"

using fixtures::json;

namespace {

struct Outcome {
    std::string result;
    std::vector<std::string> log;
    std::map<std::string, std::string> thin;  // path -> kind, link target and bytes
};

Outcome build(const property::World& world, const std::string& payload, bool ntfs, std::size_t threads) {
    fixtures::LogRoot log_root;
    const std::string payload_path = world.tmp / "payload.json";
    fixtures::write_file(payload_path, payload);
    fixtures::RunOptions options;
    options.ntfs = ntfs;
    options.worker_threads = threads;
    options.system_drive_root = log_root.path();
    const std::string thin = world.thin_paths[0];
    const fixtures::RunOutput output =
        fixtures::run_cli({"--vam-path", world.vam, "--vam-thin-path", thin, "--cli-mode", "create-thin",
                           "--payload-path", payload_path, "--logging-level", "DEBUG"},
                          options);
    Outcome outcome{output.out + output.err, log_root.messages(), {}};
    if (platform::entry_exists(thin)) {
        for (const auto& [path, state] : fixtures::snapshot_tree(thin)) {
            outcome.thin[path] = state.kind + " " + state.link_target + " " + state.content;
        }
        platform::remove_tree(thin);
    }
    return outcome;
}

}  // namespace

TEST(ThreadsProperty, OneThreadAndManyWriteTheSame) {
    const property::Capabilities caps = property::detect_capabilities();
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        const property::World world(seed, caps);
        // Every package of the installation by its file name, so that the
        // closure reads many archives in each pass, the odd ones too.
        json requests = json::array();
        for (const auto& [path, package] : world.packages) requests.push_back(package.dotvar);
        const std::string payload = json{{"selected_var_files_var", requests}}.dump();
        for (const bool ntfs : {true, false}) {
            const Outcome one = build(world, payload, ntfs, 1);
            const Outcome many = build(world, payload, ntfs, 8);
            ASSERT_EQ(one.result, many.result) << "seed " << seed;
            ASSERT_EQ(one.log, many.log) << "seed " << seed;
            ASSERT_EQ(one.thin, many.thin) << "seed " << seed;
        }
    }
}
