// Starts the built executable through the shell and collects its exit
// status, standard output and standard error. Written for the POSIX shell.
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

inline std::string shell_quote(const std::string& text) {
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
    if (!cwd.empty()) command += "cd " + shell_quote(cwd) + " && ";
    command += shell_quote(program);
    for (const auto& arg : args) command += " " + shell_quote(arg);
    command += " </dev/null >" + shell_quote(out_file) + " 2>" + shell_quote(err_file);
    const int raw = std::system(command.c_str());
    ProcessOutput output;
    // The shell's wait status: the exit status sits in the second byte when
    // the process ended normally (no signal in the low seven bits).
    output.status = raw >= 0 && (raw & 0x7f) == 0 ? (raw >> 8) & 0xff : -1;
    output.out = fixtures::read_file(out_file);
    output.err = fixtures::read_file(err_file);
    return output;
}

inline ProcessOutput run_palimor(const std::vector<std::string>& args, const std::string& cwd = "") {
    return run_program(PALIMOR_EXE, args, cwd);
}

}  // namespace e2e
