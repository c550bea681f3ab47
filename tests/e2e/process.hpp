// Starts the built executable through the shell and collects its exit
// status, standard output and standard error: the POSIX shell, or cmd.exe in
// the Windows build.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"

namespace e2e {

struct ProcessOutput {
    int status = -1;
    std::string out;
    std::string err;
};

inline bool windows_shell() { return platform::sep == '\\'; }

inline std::string shell_quote(const std::string& text) {
    if (windows_shell()) {
        // Double quotes for cmd.exe; a quote inside (and the backslashes
        // before it) escaped for the program's own command-line parsing.
        std::string quoted = "\"";
        std::size_t backslashes = 0;
        for (char c : text) {
            if (c == '\\') {
                ++backslashes;
            } else {
                if (c == '"') quoted.append(backslashes + 1, '\\');
                backslashes = 0;
            }
            quoted += c;
        }
        quoted.append(backslashes, '\\');
        return quoted + "\"";
    }
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs `program` with `args` in the folder `cwd` (empty: the current one).
inline ProcessOutput run_program(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& cwd = "") {
    fixtures::TempDir capture;
    const std::string out_file = capture / "stdout.txt";
    const std::string err_file = capture / "stderr.txt";
    std::string command;
    if (!cwd.empty()) command += (windows_shell() ? "cd /d " : "cd ") + shell_quote(cwd) + " && ";
    command += shell_quote(program);
    for (const auto& arg : args) command += " " + shell_quote(arg);
    command += (windows_shell() ? " <NUL >" : " </dev/null >") + shell_quote(out_file) + " 2>" + shell_quote(err_file);
    // cmd.exe /c drops the first and the last quote of the line: give it a pair.
    if (windows_shell()) command = "\"" + command + "\"";
    const int raw = std::system(command.c_str());
    ProcessOutput output;
    // The shell's wait status: the exit status sits in the second byte when
    // the process ended normally (no signal in the low seven bits). On
    // Windows it is the exit status itself.
    if (windows_shell()) {
        output.status = raw;
    } else {
        output.status = raw >= 0 && (raw & 0x7f) == 0 ? (raw >> 8) & 0xff : -1;
    }
    output.out = fixtures::read_file(out_file);
    output.err = fixtures::read_file(err_file);
    return output;
}

inline ProcessOutput run_palimor(const std::vector<std::string>& args, const std::string& cwd = "") {
    return run_program(PALIMOR_EXE, args, cwd);
}

}  // namespace e2e
