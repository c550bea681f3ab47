// What one run gets from outside. main.cpp fills it from the real system;
// tests fill it themselves to run commands in-process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/system.hpp"

namespace command_entry {

struct RunEnvironment {
    std::vector<std::string> args;  // after the program name
    std::map<std::string, std::string> environment;
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    // Asked only when no --vam-path names the main installation: finding it
    // can fail (a file system that cannot name the executable), and that
    // failure ends the run.
    std::function<std::string()> executable_folder;
    std::string desktop_folder;     // what "--shortcut-output-path __desktop__" names
    std::string system_drive_root;  // where the log folder lives
    // Threads that may read packages side by side; 0: as many as the machine
    // runs at once, up to eight (more gain nothing on one disk).
    std::size_t worker_threads = 0;
    // Read only when the NTFS test runs.
    std::function<std::vector<platform::Partition>()> partitions;
    // Set by tests that need one exact random pick of favourites: the pick
    // then shuffles from this seed instead of the system's entropy.
    std::optional<std::uint64_t> random_seed;
};

// The whole program: one command, one result line. Returns the exit status.
int run(const RunEnvironment& env);

}  // namespace command_entry
