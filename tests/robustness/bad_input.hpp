// What the tables of malformed input share: an installation with a log, the
// outcome a case expects, and the check that the main installation is as it
// was.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/log_records.hpp"
#include "fixtures/robustness_fixtures.hpp"
#include "fixtures/thin_tree.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"

namespace bad_input {

using fixtures::json;

// The outcome of one run, as a case expects it.
struct Expect {
    enum Kind { kSuccess, kFailure, kNoResultLine };
    Kind kind = kSuccess;
    int status = 0;
    // kFailure: the start of "error" (an error code is its own start).
    // kNoResultLine: a text that standard error must hold.
    std::string error;
    // kFailure: the start of "data".
    std::string data;
};

inline Expect success() { return {Expect::kSuccess, 0, "", ""}; }
inline Expect failure(std::string error, std::string data = "") {
    return {Expect::kFailure, 0, std::move(error), std::move(data)};
}
inline Expect no_result_line(int status, std::string in_stderr) {
    return {Expect::kNoResultLine, status, std::move(in_stderr), ""};
}

// Checks the status, the result line (or its absence) and standard error.
inline void check_outcome(const fixtures::RunOutput& output, const Expect& expect, const std::string& name) {
    EXPECT_EQ(output.status, expect.status) << name << "\nstdout: " << output.out << "\nstderr: " << output.err;
    if (expect.kind == Expect::kNoResultLine) {
        EXPECT_EQ(output.out, "") << name;
        EXPECT_NE(output.err.find(expect.error), std::string::npos)
            << name << ": standard error lacks \"" << expect.error << "\":\n"
            << output.err;
        return;
    }
    const json result = output.result();
    ASSERT_TRUE(result.is_object()) << name;
    std::vector<std::string> keys;
    for (const auto& item : result.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"success", "data", "error"})) << name;
    if (expect.kind == Expect::kSuccess) {
        EXPECT_EQ(result["success"], true) << name << ": " << output.out;
        EXPECT_EQ(result["error"], false) << name << ": " << output.out;
        return;
    }
    EXPECT_EQ(result["success"], false) << name << ": " << output.out;
    const std::string error = result["error"].is_string() ? result["error"].get<std::string>() : result.dump();
    EXPECT_EQ(error.rfind(expect.error, 0), 0u)
        << name << ": error \"" << error << "\" does not begin with \"" << expect.error << "\"";
    const std::string data = result["data"].is_string() ? result["data"].get<std::string>() : result["data"].dump();
    EXPECT_EQ(data.rfind(expect.data, 0), 0u)
        << name << ": data \"" << data << "\" does not begin with \"" << expect.data << "\"";
}

// A main installation in a temporary folder, a Thin VaM path beside it and a
// log that the runs write.
struct Installation {
    fixtures::TempDir tmp;
    fixtures::LogRoot log;
    std::string vam;
    std::string thin;

    Installation() {
        vam = fixtures::make_installation(tmp / "VaM");
        thin = tmp / "VaM_thin";
    }

    // A payload file with these bytes, beside the installation.
    std::string payload(const std::string& bytes) const {
        const std::string path = tmp / "payload.json";
        fixtures::write_file(path, bytes);
        return path;
    }

    fixtures::RunOptions options(bool ntfs = false) const {
        fixtures::RunOptions options;
        options.ntfs = ntfs;
        options.system_drive_root = log.path();
        return options;
    }

    // The run with --vam-path, --vam-thin-path and --logging-level INFO in
    // front of `args`; copy mode unless `ntfs`.
    fixtures::RunOutput run(const std::vector<std::string>& args, bool ntfs = false) const {
        std::vector<std::string> all = {"--vam-path", vam, "--vam-thin-path", thin, "--logging-level", "INFO"};
        all.insert(all.end(), args.begin(), args.end());
        return fixtures::run_cli(all, options(ntfs));
    }

    std::string log_text() const {
        return platform::exists(log.log_file()) ? fixtures::read_file(log.log_file()) : std::string();
    }
};

// Differences between a snapshot of the main installation and its state now.
inline std::string changes_to_main(const std::map<std::string, fixtures::EntryState>& before, const std::string& vam,
                                   bool with_link_counts = true) {
    return fixtures::describe_differences(before, fixtures::snapshot_main(vam, with_link_counts));
}

}  // namespace bad_input
