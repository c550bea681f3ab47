// Writes a synthetic installation for the benchmarks, or keeps the one that
// is there when it was made with the same parameters.
//
//   palimor_generate DIR PACKAGES [SEED [REQUESTS]]
#include <exception>
#include <iostream>
#include <string>

#include "generator.hpp"
#include "platform/fs.hpp"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::cerr << "usage: palimor_generate DIR PACKAGES [SEED [REQUESTS]]\n";
        return 2;
    }
    try {
        const std::string dir = argv[1];
        bench::GeneratorParameters parameters;
        parameters.packages = std::stoi(argv[2]);
        if (argc > 3) parameters.seed = std::stoull(argv[3]);
        if (argc > 4) parameters.requests = std::stoi(argv[4]);

        const std::string stamp = bench::stamp_file(dir);
        if (platform::is_regular_file(stamp) && platform::read_file(stamp) == bench::stamp_text(parameters)) {
            std::cout << "Kept " << dir << " (" << parameters.packages << " packages, seed " << parameters.seed
                      << ")\n";
            return 0;
        }
        if (platform::entry_exists(dir)) platform::remove_tree(dir);
        platform::create_directories(dir);
        std::cout << "Generated " << bench::generate_installation(dir, parameters) << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "palimor_generate: " << e.what() << "\n";
        return 1;
    }
}
