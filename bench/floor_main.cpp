// The floor as a process of its own, for whole-process timings beside the
// program. Takes the program's options for the same work:
//
//   palimor_floor --vam-path DIR --cli-mode walk
//   palimor_floor --vam-path DIR --cli-mode get-var-list
//   palimor_floor --vam-path DIR --vam-thin-path DIR --cli-mode create-thin [--payload-path FILE]
//                 [--copy-files] [--exclude-vars-missing-deps] [--preset-name NAME] [--placed-list FILE]
//   palimor_floor --vam-path DIR --vam-thin-path DIR --cli-mode delete-thin
//
// Prints one line with the counts; --placed-list writes the relpaths that
// create-thin placed, one a line, for the benchmark's check.
#include <cstdio>
#include <exception>
#include <string>

#include "floor.hpp"

namespace {

int usage() {
    std::fputs(
        "usage: palimor_floor --vam-path DIR --cli-mode walk|get-var-list|create-thin|delete-thin\n"
        "       [--vam-thin-path DIR] [--payload-path FILE] [--copy-files] [--exclude-vars-missing-deps]\n"
        "       [--preset-name NAME] [--placed-list FILE]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bench::FloorOptions options;
    std::string mode, placed_list;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--copy-files") {
            options.copy = true;
        } else if (arg == "--exclude-vars-missing-deps") {
            options.exclude_vars_missing_deps = true;
        } else {
            if (!has_value) return usage();
            const char* value = argv[++i];
            if (arg == "--vam-path") {
                options.vam = value;
            } else if (arg == "--vam-thin-path") {
                options.thin = value;
            } else if (arg == "--payload-path") {
                options.payload = value;
            } else if (arg == "--preset-name") {
                options.preset_name = value;
            } else if (arg == "--cli-mode") {
                mode = value;
            } else if (arg == "--placed-list") {
                placed_list = value;
            } else {
                return usage();
            }
        }
    }
    if (options.vam.empty()) return usage();
    try {
        if (mode == "walk") {
            const auto result = bench::floor_walk(options);
            std::printf("%zu packages found\n", result.catalogue);
        } else if (mode == "get-var-list") {
            const auto result = bench::floor_favourites(options);
            std::printf("%zu favourites among %zu packages\n", result.favourites, result.catalogue);
        } else if (mode == "create-thin" && !options.thin.empty()) {
            const auto result = bench::floor_create_thin(options);
            if (!placed_list.empty()) {
                std::FILE* out = std::fopen(placed_list.c_str(), "w");
                if (!out) throw bench::FloorError("cannot write " + placed_list);
                for (const auto& relpath : result.placed) std::fprintf(out, "%s\n", relpath.c_str());
                if (std::fclose(out) != 0) throw bench::FloorError("cannot write " + placed_list);
            }
            std::printf("%zu packages placed of %zu\n", result.placed.size(), result.catalogue);
        } else if (mode == "delete-thin" && !options.thin.empty()) {
            const auto result = bench::floor_delete_thin(options);
            std::printf("removed, %zu packages found\n", result.catalogue);
        } else {
            return usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "palimor_floor: %s\n", e.what());
        return 1;
    }
    return 0;
}
