// Benchmark helper: generates large synthetic VaM installations and measures
// the unavoidable work (walking AddonPackages, reading every meta.json,
// making one hard link per package) that the commands are compared against.
//
//   palimor_bench generate DIR PACKAGES [SEED]   build an installation in DIR
//   palimor_bench walk DIR                       list every *.var below AddonPackages
//   palimor_bench read-meta DIR                  open each package and read meta.json
//   palimor_bench link DIR DEST                  hard-link every package into DEST
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/zip_archive.hpp"

namespace {

using json = nlohmann::ordered_json;

struct Package {
    std::string creator;
    std::string name;
    int version;
    std::string relpath;
};

void write_archive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) throw std::runtime_error("cannot create " + path);
    for (const auto& [name, content] : members) {
        zip_source_t* source = zip_source_buffer_create(content.data(), content.size(), 0, nullptr);
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            throw std::runtime_error("cannot add " + name);
        }
    }
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write " + path);
}

int generate(const std::string& dir, int count, unsigned seed) {
    std::mt19937 random(seed);
    const std::string addon = platform::join(dir, "AddonPackages");
    platform::create_directories(addon);
    platform::create_directories(platform::join(dir, "AddonPackagesFilePrefs"));
    platform::create_directories(platform::join(dir, "Saves", "scene"));
    platform::create_directories(platform::join(dir, "Custom", "Scripts"));
    platform::write_file(platform::join(dir, "VaM.exe"), "MZ");
    platform::write_file(platform::join(dir, "VaM (Desktop Mode).bat"), "VaM.exe -vrmode None\r\n");

    // About 12 versions per package name on average, a few hundred creators,
    // some packages in sub-folders as users sort them by hand.
    std::vector<Package> packages;
    const int creators = std::max(1, count / 60);
    int serial = 0;
    while (static_cast<int>(packages.size()) < count) {
        const std::string creator = "Creator" + std::to_string(random() % creators);
        const std::string name = "Package_" + std::to_string(serial++);
        const int versions = 1 + static_cast<int>(random() % 12);
        const std::string folder = random() % 5 == 0 ? creator + platform::sep : std::string();
        for (int v = 1; v <= versions && static_cast<int>(packages.size()) < count; ++v) {
            packages.push_back({creator, name, v, folder + creator + "." + name + "." + std::to_string(v) + ".var"});
        }
    }
    for (std::size_t i = 0; i < packages.size(); ++i) {
        json deps = json::object();
        const int n_deps = static_cast<int>(random() % 6);
        for (int d = 0; d < n_deps && i > 0; ++d) {
            const Package& target = packages[random() % i];  // earlier packages: a DAG with shared leaves
            const bool latest = random() % 2 == 0;
            deps[target.creator + "." + target.name + "." + (latest ? "latest" : std::to_string(target.version))] =
                json::object({{"licenseType", "CC BY"}, {"dependencies", json::object()}});
        }
        if (random() % 50 == 0) deps["Missing.Creator.Nothing.latest"] = json::object();
        json meta = {{"licenseType", "CC BY"}, {"creatorName", packages[i].creator},
                     {"packageName", packages[i].name}, {"dependencies", deps}};
        std::vector<std::pair<std::string, std::string>> members{{"meta.json", meta.dump(3)}};
        if (random() % 3 == 0) members.push_back({"Saves/scene/" + packages[i].name + ".json", "{}"});
        members.push_back({"Custom/Assets/" + packages[i].name + ".assetbundle", std::string(2048, 'x')});
        const std::string path = platform::join(addon, packages[i].relpath);
        const auto slash = path.find_last_of(platform::sep);
        platform::create_directories(path.substr(0, slash));
        write_archive(path, members);
        if (random() % 20 == 0) {
            const std::string name_and_version = packages[i].creator + "." + packages[i].name + "." +
                                                 std::to_string(packages[i].version);
            const std::string prefs = platform::join(dir, "AddonPackagesFilePrefs", name_and_version, "Saves", "scene");
            platform::create_directories(prefs);
            platform::write_file(platform::join(prefs, "a.json.fav"), "");
        }
    }
    std::cout << packages.size() << " packages in " << addon << "\n";
    return 0;
}

void walk(const std::string& folder, std::vector<std::string>& found) {
    for (const std::string& name : platform::list_dir(folder)) {
        const std::string path = platform::join(folder, name);
        if (platform::is_directory(path)) {
            walk(path, found);
        } else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".var") == 0) {
            found.push_back(path);
        }
    }
}

std::vector<std::string> all_packages(const std::string& dir) {
    std::vector<std::string> found;
    walk(platform::join(dir, "AddonPackages"), found);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() >= 3 && args[0] == "generate") {
            return generate(args[1], std::stoi(args[2]), args.size() > 3 ? std::stoul(args[3]) : 1u);
        }
        if (args.size() == 2 && args[0] == "walk") {
            std::cout << all_packages(args[1]).size() << " packages\n";
            return 0;
        }
        if (args.size() == 2 && args[0] == "read-meta") {
            std::size_t bytes = 0;
            for (const auto& path : all_packages(args[1])) {
                platform::ZipArchive archive(path);
                const std::string meta = archive.read_member("meta.json", 16u << 20);
                bytes += json::parse(meta).size();
            }
            std::cout << bytes << " members parsed\n";
            return 0;
        }
        if (args.size() == 3 && args[0] == "link") {
            platform::create_directories(args[2]);
            std::size_t n = 0;
            for (const auto& path : all_packages(args[1])) {
                platform::hard_link(path, platform::join(args[2], std::to_string(n++) + ".var"));
            }
            std::cout << n << " links\n";
            return 0;
        }
        std::cerr << "usage: palimor_bench generate DIR PACKAGES [SEED] | walk DIR | read-meta DIR | link DIR DEST\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
