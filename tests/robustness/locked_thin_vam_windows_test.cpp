// A Thin VaM in use: one of its files held open without delete sharing, as VaM
// holds what it has loaded. The system refuses to delete that file, so
// create-thin reports "Error removing previous state: " naming it and
// delete-thin ends with exit status 1 and the error on standard error. Once the
// file is closed the next build replaces the Thin VaM.
#include "platform/detail/windows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bad_input.hpp"

using namespace bad_input;
using fixtures::json;

namespace {

// A file held open for reading, shared for reading and writing but not for
// deletion, while the object lives.
class HeldOpen {
public:
    explicit HeldOpen(const std::string& path)
        : handle_(::CreateFileW(platform::detail::long_path(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr)) {}
    ~HeldOpen() { close(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
    void close() {
        if (open()) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
};

}  // namespace

TEST(BadInput, ThinVaMInUse) {
    for (const std::string held : {"__DO_NOT_DELETE_FILES_HERE__", "AddonPackages\\A.B.1.var"}) {
        for (const std::string command : {"create-thin", "delete-thin"}) {
            const std::string name = held + " held open (" + command + ")";
            Installation s;
            fixtures::write_package(platform::join(s.vam, "AddonPackages", "A.B.1.var"));
            const std::string payload_text = R"({"selected_var_files_var":["A.B.1.var"]})";
            check_outcome(s.run({"--cli-mode", "create-thin", "--payload-path", s.payload(payload_text)}), success(),
                          name + " (first build)");
            const auto before = fixtures::snapshot_main(s.vam);
            const std::string held_path = platform::join(s.thin, held);
            const std::string payload = s.payload(payload_text);

            HeldOpen file(held_path);
            ASSERT_TRUE(file.open()) << name;
            std::vector<std::string> args = {"--cli-mode", command};
            if (command == "create-thin") args.insert(args.end(), {"--payload-path", payload});
            const fixtures::RunOutput output = s.run(args);
            file.close();

            if (command == "create-thin") {
                check_outcome(output, failure("Error removing previous state: "), name);
                const json result = output.result();
                const std::string error = result["error"].is_string() ? result["error"].get<std::string>() : "";
                EXPECT_NE(error.find(held_path), std::string::npos) << name << ": " << error;
            } else {
                check_outcome(output, no_result_line(1, held_path), name);
            }
            EXPECT_TRUE(platform::exists(held_path)) << name;
            EXPECT_EQ(changes_to_main(before, s.vam), "") << name;

            if (held == "__DO_NOT_DELETE_FILES_HERE__") {
                const fixtures::RunOutput again =
                    s.run({"--cli-mode", "create-thin", "--payload-path", s.payload(payload_text)});
                check_outcome(again, success(), name + " (again)");
            }
        }
    }
}
