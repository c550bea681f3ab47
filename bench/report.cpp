#include "report.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

namespace bench {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Row {
    const char* label;
    const char* command;
};
const Row kRows[] = {
    {"prologue + catalogue scan (unhide-files)", "prologue"},
    {"get-var-list --include-favorites", "get_var_list"},
    {"create-thin, link mode", "create_thin_link"},
    {"create-thin, copy mode", "create_thin_copy"},
    {"delete-thin", "delete_thin"},
};
const char* const kSizes[] = {"S", "M", "L"};

double milliseconds(double value, const std::string& unit) {
    if (unit == "ns") return value / 1e6;
    if (unit == "us") return value / 1e3;
    if (unit == "s") return value * 1e3;
    return value;
}

// One benchmark's median (or its only run) from Google Benchmark's output:
// time in milliseconds and the counters.
json read_benchmark(const fs::path& file) {
    std::ifstream in(file);
    const json output = json::parse(in, nullptr, false);
    if (output.is_discarded() || !output.contains("benchmarks")) {
        throw std::runtime_error("no benchmark output in " + file.string());
    }
    json chosen;
    for (const auto& entry : output["benchmarks"]) {
        if (entry.value("error_occurred", false)) {
            return {{"name", entry["run_name"]}, {"error", entry.value("error_message", "failed")}};
        }
        const bool median = entry.value("aggregate_name", "") == "median";
        if (median || (chosen.is_null() && entry.value("run_type", "") == "iteration")) chosen = entry;
    }
    if (chosen.is_null()) throw std::runtime_error("no result in " + file.string());
    json result = {{"name", chosen["run_name"]},
                   {"ms", milliseconds(chosen["real_time"].get<double>(), chosen.value("time_unit", "ns"))},
                   {"repetitions", chosen.value("repetitions", 1)}};
    for (const char* counter : {"baseline_ms", "peak_rss_mib", "names", "packages", "text_bytes"}) {
        if (chosen.contains(counter)) result[counter] = chosen[counter];
    }
    return result;
}

std::string base_name(const std::string& run_name) { return run_name.substr(0, run_name.find('/')); }

std::string today() {
    const std::time_t now = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&now));
    return text;
}

std::string machine() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    double kib = 0;
    while (meminfo >> key) {
        if (key == "MemTotal:") {
            meminfo >> kib;
            break;
        }
        meminfo.ignore(1 << 10, '\n');
    }
    char text[96];
    std::snprintf(text, sizeof text, "%u CPUs (nproc), %.1f GiB memory", std::thread::hardware_concurrency(),
                  kib / 1024 / 1024);
    return text;
}

std::string format_ms(double ms) {
    char text[32];
    if (ms >= 10000) {
        std::snprintf(text, sizeof text, "%.2f s", ms / 1000);
    } else if (ms >= 100) {
        std::snprintf(text, sizeof text, "%.0f ms", ms);
    } else if (ms >= 1) {
        std::snprintf(text, sizeof text, "%.1f ms", ms);
    } else {
        std::snprintf(text, sizeof text, "%.3f ms", ms);
    }
    return text;
}

std::string format(const char* pattern, double value) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::optional<double> number(const json& summary, const std::string& row, const char* field) {
    if (!summary.contains("rows") || !summary["rows"].contains(row) || !summary["rows"][row].contains(field)) {
        return std::nullopt;
    }
    return summary["rows"][row][field].get<double>();
}

std::optional<double> ratio(const json& summary, const Row& row) {
    const auto command = number(summary, row.command, "ms");
    const auto baseline = number(summary, row.command, "baseline_ms");
    if (!command || !baseline || *baseline <= 0) return std::nullopt;
    return *command / *baseline;
}

// Seconds per name of the availability test, from the repetition's time and
// the number of names it asked about.
std::optional<double> per_name_ns(const json& summary, const char* row) {
    const auto ms = number(summary, row, "ms");
    const auto names = number(summary, row, "names");
    if (!ms || !names || *names <= 0) return std::nullopt;
    return *ms * 1e6 / *names;
}

std::optional<double> whole_process_ratio(const json& summary) {
    if (!summary.contains("hyperfine")) return std::nullopt;
    return summary["hyperfine"]["prologue_ms"].get<double>() / summary["hyperfine"]["find_ms"].get<double>();
}

json summarise(const fs::path& dir, const std::string& size, int packages) {
    json summary = {{"size", size}, {"packages", packages}, {"date", today()}, {"machine", machine()}};
    summary["rows"] = json::object();
    if (fs::is_directory(dir / "raw")) {
        for (const auto& entry : fs::directory_iterator(dir / "raw")) {
            if (entry.path().extension() != ".json") continue;
            json result = read_benchmark(entry.path());
            summary["rows"][base_name(result["name"].get<std::string>())] = result;
        }
    }
    const fs::path hyperfine = dir / "hyperfine.json";
    if (fs::exists(hyperfine)) {
        std::ifstream in(hyperfine);
        const json results = json::parse(in)["results"];
        summary["hyperfine"] = {{"prologue_ms", results[0]["median"].get<double>() * 1e3},
                                {"find_ms", results[1]["median"].get<double>() * 1e3},
                                {"prologue_command", results[0]["command"]},
                                {"find_command", results[1]["command"]}};
    }
    return summary;
}

void print_table(const json& s) {
    std::printf("Benchmarks at %s (%d packages), %s, %s\n\n", s["size"].get<std::string>().c_str(),
                s["packages"].get<int>(), s["date"].get<std::string>().c_str(),
                s["machine"].get<std::string>().c_str());
    std::printf("%-44s %10s %10s %7s %12s\n", "command", "median", "baseline", "ratio", "peak memory");
    for (const Row& row : kRows) {
        std::string label = row.label;
        if (const auto placed = number(s, row.command, "packages")) {
            label += " (" + format("%.0f", *placed) + " placed)";
        }
        const json& rows = s["rows"];
        if (rows.contains(row.command) && rows[row.command].contains("error")) {
            std::printf("%-44s error: %s\n", label.c_str(), rows[row.command]["error"].get<std::string>().c_str());
            continue;
        }
        const auto ms = number(s, row.command, "ms");
        const auto base = number(s, row.command, "baseline_ms");
        const auto peak = number(s, row.command, "peak_rss_mib");
        const auto r = ratio(s, row);
        std::printf("%-44s %10s %10s %7s %12s\n", label.c_str(), ms ? format_ms(*ms).c_str() : "-",
                    base ? format_ms(*base).c_str() : "-", r ? format("%.2f", *r).c_str() : "-",
                    peak ? format("%.1f MiB", *peak).c_str() : "-");
    }
    if (s.contains("hyperfine")) {
        const auto& h = s["hyperfine"];
        std::printf("%-44s %10s %10s %7s\n", "prologue, whole process vs find (hyperfine)",
                    format_ms(h["prologue_ms"].get<double>()).c_str(), format_ms(h["find_ms"].get<double>()).c_str(),
                    format("%.2f", *whole_process_ratio(s)).c_str());
    }
    const auto indexed = per_name_ns(s, "availability_index");
    const auto plain = per_name_ns(s, "availability_plain");
    if (indexed && plain) {
        const auto build = number(s, "availability_index_build", "ms");
        std::printf("%-44s %10s %10s %7s\n", "availability test per name: index vs find",
                    format("%.0f ns", *indexed).c_str(), format("%.0f ns", *plain).c_str(),
                    format("%.4f", *indexed / *plain).c_str());
        std::printf("  (%.0f names over a %.1f MB joined text; the index is %.0fx faster, built once per run in %s)\n",
                    *number(s, "availability_plain", "names"), *number(s, "availability_plain", "text_bytes") / 1e6,
                    *plain / *indexed, build ? format_ms(*build).c_str() : "-");
    }
}

void print_target(const std::string& what, const std::optional<double>& value, const char* pattern, bool pass,
                  const std::string& missing) {
    std::printf("  %-62s %9s  %s\n", what.c_str(), value ? format(pattern, *value).c_str() : "-",
                value ? (pass ? "pass" : "MISS") : missing.c_str());
}

void print_targets(const std::map<std::string, json>& sizes) {
    const auto at = [&](const char* size) -> const json* {
        const auto it = sizes.find(size);
        return it == sizes.end() ? nullptr : &it->second;
    };
    const std::string not_run = "not measured";
    std::printf("\nTargets\n");
    for (const char* size : {"M", "L"}) {
        for (const Row& row : {kRows[2], kRows[3]}) {
            const json* s = at(size);
            const auto r = s ? ratio(*s, row) : std::nullopt;
            print_target(std::string(row.label) + " at " + size + " <= 1.3x baseline", r, "%.2fx", r && *r <= 1.3,
                         not_run);
        }
    }
    const json* l = at("L");
    const json* m = at("M");
    const auto whole = l ? whole_process_ratio(*l) : std::nullopt;
    print_target("prologue at L <= 1.5x find (whole process)", whole, "%.2fx", whole && *whole <= 1.5, not_run);
    std::optional<double> speed_up;
    if (l) {
        const auto indexed = per_name_ns(*l, "availability_index");
        const auto plain = per_name_ns(*l, "availability_plain");
        if (indexed && plain) speed_up = *plain / *indexed;
    }
    print_target("indexed availability test at L >= 100x plain, same answers", speed_up, "%.0fx",
                 speed_up && *speed_up >= 100, not_run);
    for (const Row& row : kRows) {
        std::optional<double> growth;
        if (l && m) {
            const auto large = number(*l, row.command, "ms");
            const auto medium = number(*m, row.command, "ms");
            if (large && medium && *medium > 0) growth = *large / *medium;
        }
        print_target(std::string(row.label) + ": L <= 6x M", growth, "%.2fx", growth && *growth <= 6, not_run);
    }
    for (const Row& row : kRows) {
        const auto peak = l ? number(*l, row.command, "peak_rss_mib") : std::nullopt;
        print_target(std::string(row.label) + ": peak at L < 200 MiB", peak, "%.1f MiB", peak && *peak < 200, not_run);
    }
}

}  // namespace

int report(const std::vector<std::string>& args) {
    if (args.size() != 3) {
        std::cerr << "usage: palimor_bench report RESULTS_DIR SIZE PACKAGES\n";
        return 2;
    }
    const fs::path results(args[0]);
    const std::string& size = args[1];
    const json summary = summarise(results / size, size, std::stoi(args[2]));
    std::ofstream(results / size / "summary.json") << summary.dump(2) << '\n';

    std::map<std::string, json> sizes{{size, summary}};
    for (const char* other : kSizes) {
        const fs::path file = results / other / "summary.json";
        if (other == size || !fs::exists(file)) continue;
        std::ifstream in(file);
        sizes[other] = json::parse(in);
    }
    print_table(summary);
    print_targets(sizes);
    for (const auto& [other, s] : sizes) {
        if (other != size)
            std::printf("  (%s figures from the run of %s)\n", other.c_str(), s["date"].get<std::string>().c_str());
    }
    return 0;
}

}  // namespace bench
