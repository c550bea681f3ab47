// Synthetic VaM installations for the benchmarks: many packages with
// realistic names, versions, sub-folders, dependency graphs, favourites and
// the other top-level items, all decided by one seed.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

struct GeneratorParameters {
    int packages = 20000;  // .var files
    std::uint64_t seed = 7;
    int requests = 1000;  // file names in the create-thin payload
};

// Names everything the generated files depend on: the generator's own
// revision and the parameters. Kept in the stamp file of a generated folder.
std::string stamp_text(const GeneratorParameters& parameters);

// Writes `dir`/VaM (the installation), `dir`/requests.json (a create-thin
// payload with `parameters.requests` file names) and, last, `dir`/stamp.
// Returns a short summary for the user.
std::string generate_installation(const std::string& dir, const GeneratorParameters& parameters);

// Paths inside a generated folder.
std::string vam_folder(const std::string& dir);
std::string requests_file(const std::string& dir);
std::string stamp_file(const std::string& dir);

}  // namespace bench
