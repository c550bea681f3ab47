// A randomly generated main installation with its surroundings, written to
// disk from one seed, and what the generator knows about every package it
// wrote (the oracle reads the rest from disk).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"

namespace property {

// splitmix64: the same stream from a seed on every platform and standard
// library (the <random> distributions are not portable across them).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // 0 <= result < n; n > 0.
    std::size_t below(std::size_t n);
    int between(int low, int high);  // inclusive
    bool percent(int p);
    template <typename T>
    const T& pick(const std::vector<T>& items) {
        return items[below(items.size())];
    }

private:
    std::uint64_t state_;
};

// What the system reads of a package's meta.json, as the generator wrote it.
enum class MetaKind {
    Object,    // "dependencies": {name: {nested trees that must be ignored}}
    Array,     // "dependencies": [names]
    Bom,       // an object document after a UTF-8 byte-order mark
    Text,      // "dependencies": "AB": each character is a name
    NoDeps,    // "dependencies" absent, null or empty
    Missing,   // a ZIP archive without a root "meta.json"
    Invalid,   // "meta.json" that is not JSON
    NotZip,    // the file is no ZIP archive at all
    TopArray,  // top level an array: the closure pass fails
};

struct WrittenPackage {
    std::string dotvar;
    MetaKind meta = MetaKind::Object;
    std::vector<std::string> dependencies;  // the names the system reads
    bool has_scene = false;                 // a member below "Saves/scene/"
};

// What this machine and build can make.
struct Capabilities {
    bool symlinks = false;
    bool junctions = false;
    bool case_sensitive = false;  // names differing in letter case are two entries
    bool windows = false;
};
Capabilities detect_capabilities();

struct World {
    explicit World(std::uint64_t seed, const Capabilities& capabilities);

    Capabilities caps;
    fixtures::TempDir tmp;
    std::string vam;        // the main installation
    std::string outside;    // what links in the installation lead to
    std::string foreign;    // a user's folder that is no Thin VaM
    std::string shortcuts;  // a folder for shortcuts outside
    std::string home;       // holds "Desktop"
    std::string sysroot;    // holds "VaM_Palimor_logs"
    // Thin VaM paths the sequence may name: two usual ones and the foreign
    // folder's; and paths that are, lie in or lead to the main installation.
    std::vector<std::string> thin_paths;
    std::vector<std::string> overlapping_thin_paths;
    // Package files written, by their path with links resolved.
    std::map<std::string, WrittenPackage> packages;
    std::vector<std::string> summary;  // what was made, for failure messages

    const WrittenPackage* package_at(const std::string& var_path) const;
};

}  // namespace property
