// A Thin VaM whose entries the file system refuses to delete (read-only: on
// Linux the immutable flag, which binds root too; on Windows the read-only
// attribute). create-thin reports "Error removing previous state: " with the
// platform's error naming the entry; delete-thin, which no guard wraps, ends
// with that error on standard error and exit status 1. Nothing of the main
// installation changes, the refused entry stays, and once it can go again the
// next build succeeds. A Thin VaM in use (a file open without delete sharing)
// is a Windows matter: locked_thin_vam_windows_test.cpp.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bad_input.hpp"

using namespace bad_input;
using fixtures::json;

namespace {

struct Case {
    std::string name;
    std::string thin;    // the Thin VaM, below the temporary folder
    std::string locked;  // below the temporary folder
    bool build_first;    // a Thin VaM is built before the entry is locked
    Expect create;       // create-thin's answer
    Expect remove;       // delete-thin's answer
    std::string named;   // the entry the platform's error names, below the temporary folder
};

}  // namespace

TEST(BadInput, ThinVaMThatCannotBeRemoved) {
    const std::vector<Case> cases{
        {"the warning file is read-only", "VaM_thin", "VaM_thin\\__DO_NOT_DELETE_FILES_HERE__", true,
         failure("Error removing previous state: "), no_result_line(1, ""), "VaM_thin\\__DO_NOT_DELETE_FILES_HERE__"},
        {"a package of the Thin VaM is read-only", "VaM_thin", "VaM_thin\\AddonPackages\\A.B.1.var", true,
         failure("Error removing previous state: "), no_result_line(1, ""), "VaM_thin\\AddonPackages\\A.B.1.var"},
        {"the Thin VaM's AddonPackages folder is read-only", "VaM_thin", "VaM_thin\\AddonPackages", true,
         failure("Error removing previous state: "), no_result_line(1, ""), "VaM_thin\\AddonPackages\\A.B.1.var"},
        {"the Thin VaM folder is read-only", "VaM_thin", "VaM_thin", true, failure("Error removing previous state: "),
         no_result_line(1, ""), "VaM_thin"},
        {"the folder that is to hold a new Thin VaM is read-only", "parent\\VaM_thin", "parent", false,
         failure("Error removing previous state: "), failure("safe_rm_error", "Failed remove thin dir "),
         "parent\\VaM_thin"},
    };
    for (const Case& c : cases) {
        for (const std::string command : {"create-thin", "delete-thin"}) {
            const std::string name = c.name + " (" + command + ")";
            Installation s;
            s.thin = s.tmp / c.thin;
            fixtures::make_dirs(s.tmp / "parent");
            fixtures::write_package(platform::join(s.vam, "AddonPackages", "A.B.1.var"));
            const std::string payload_text = R"({"selected_var_files_var":["A.B.1.var"]})";
            if (c.build_first) {
                check_outcome(s.run({"--cli-mode", "create-thin", "--payload-path", s.payload(payload_text)}),
                              success(), name + " (first build)");
            }
            const auto before = fixtures::snapshot_main(s.vam);
            const std::string payload = s.payload(payload_text);
            const std::string locked = s.tmp / c.locked;
            auto lock = std::make_unique<fixtures::Undeletable>(locked);
            if (!lock->made()) {
                std::cout << "row left out here: " << name << ": " << lock->reason() << "\n";
                continue;
            }

            std::vector<std::string> args = {"--cli-mode", command};
            if (command == "create-thin") {
                args.push_back("--payload-path");
                args.push_back(payload);
            }
            const fixtures::RunOutput output = s.run(args);
            const std::string named = s.tmp / c.named;
            if (command == "create-thin") {
                check_outcome(output, c.create, name);
                const json result = output.result();
                const std::string error = result["error"].is_string() ? result["error"].get<std::string>() : "";
                EXPECT_NE(error.find(named), std::string::npos) << name << ": " << output.out;
            } else {
                Expect expect = c.remove;
                if (expect.kind == Expect::kNoResultLine) expect.error = named;
                check_outcome(output, expect, name);
            }
            lock.reset();

            EXPECT_TRUE(platform::entry_exists(locked)) << name;
            EXPECT_EQ(changes_to_main(before, s.vam), "") << name;
            if (c.build_first && c.locked == "VaM_thin\\__DO_NOT_DELETE_FILES_HERE__") {
                // The warning file stayed, so the rest is still a Thin VaM.
                const fixtures::RunOutput again =
                    s.run({"--cli-mode", "create-thin", "--payload-path", s.payload(payload_text)});
                check_outcome(again, success(), name + " (again)");
                EXPECT_EQ(again.result()["data"]["all_vars"], json{"A.B.1.var"}) << name;
            }
        }
    }
}
