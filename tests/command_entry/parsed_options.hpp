// Parsing one argument list as a run does, with what it ended in.
#pragma once

#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command_entry/options.hpp"
#include "fixtures/fixtures.hpp"
#include "run_frame/result.hpp"

namespace parsed_options {

using command_entry::parse_cli_arguments;
using command_entry::RunEnvironment;
using run_frame::CliArgs;
using run_frame::RunEnded;

struct Parsed {
    std::optional<CliArgs> args;
    std::optional<RunEnded> ended;       // help or invalid options
    std::optional<std::string> failure;  // an ordinary error (exit status 1)
};

inline Parsed parse(const std::vector<std::string>& args, const std::string& desktop = "/home/someone/Desktop") {
    std::ostringstream out, err;
    RunEnvironment env;
    env.args = args;
    env.out = &out;
    env.err = &err;
    env.desktop_folder = fixtures::native(desktop);
    Parsed parsed;
    try {
        parsed.args = parse_cli_arguments(env);
    } catch (const RunEnded& ended) {
        parsed.ended = ended;
    } catch (const std::exception& e) {
        parsed.failure = e.what();
    }
    return parsed;
}

}  // namespace parsed_options
