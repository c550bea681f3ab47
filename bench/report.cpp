#include "report.hpp"

#include <algorithm>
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
// In-process, through command_entry::run.
const Row kRows[] = {
    {"prologue + catalogue scan (unhide-files)", "prologue"},
    {"get-var-list --include-favorites", "get_var_list"},
    {"create-thin, link mode", "create_thin_link"},
    {"create-thin, copy mode", "create_thin_copy"},
    {"delete-thin", "delete_thin"},
};
// Whole process, program against floor (and, for the prologue, find).
const Row kWholeRows[] = {
    {"prologue (unhide-files) vs the walk", "prologue"},
    {"create-thin, link mode", "create_thin_link"},
    {"create-thin, copy mode", "create_thin_copy"},
};
const char* const kSizes[] = {"S", "M", "L", "XL"};

// The targets of the issue on the floor, all on whole-process figures.
constexpr double kLinkTarget = 1.3;         // create-thin, link mode, at M, L and XL
constexpr double kLinkThreadsTarget = 1.0;  // the same with the thread pool, at L and XL
constexpr double kCopyTarget = 1.1;         // create-thin, copy mode, at M, L and XL
constexpr double kPrologueTarget = 2.0;     // the prologue against the walk, at L and XL
constexpr double kGrowthSlack = 1.1;        // the prologue's growth over the growth in packages
constexpr double kPeakPerPackageKiB = 0.4;  // peak memory per package, above
constexpr double kPeakBaseMiB = 16;

// A unit other than ns, us or s is returned unchanged, which is right for "ms". For example, 2500
// with "us" becomes 2.5.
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
    for (const char* counter : {"baseline_ms", "floor_ms", "peak_rss_mib", "names", "packages", "text_bytes"}) {
        if (chosen.contains(counter)) result[counter] = chosen[counter];
    }
    return result;
}

// Cuts off benchmark arguments: "prologue/iterations:5" becomes "prologue". Without a slash, find
// gives npos and the whole name is kept.
std::string base_name(const std::string& run_name) { return run_name.substr(0, run_name.find('/')); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The whole-process figures of one command: every block's runs pooled (the
// blocks take the program and the floor in turn), medians, and the largest
// peak resident size of the runs measured for it.
std::optional<json> read_whole(const fs::path& dir, const std::string& command) {
    std::vector<std::vector<double>> times;
    std::vector<std::string> commands;
    if (!fs::is_directory(dir)) return std::nullopt;
    std::vector<fs::path> blocks;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(command + "-", 0) == 0 && entry.path().extension() == ".json") blocks.push_back(entry.path());
    }
    std::sort(blocks.begin(), blocks.end());
    for (const auto& block : blocks) {
        std::ifstream in(block);
        const json results = json::parse(in)["results"];
        times.resize(std::max(times.size(), results.size()));
        commands.resize(times.size());
        for (std::size_t i = 0; i < results.size(); ++i) {
            for (const auto& t : results[i]["times"]) times[i].push_back(t.get<double>() * 1e3);
            commands[i] = results[i]["command"].get<std::string>();
        }
    }
    if (times.size() < 2 || times[0].empty() || times[1].empty()) return std::nullopt;
    json whole = {{"program_ms", median(times[0])}, {"floor_ms", median(times[1])},   {"runs", times[0].size()},
                  {"blocks", blocks.size()},        {"program_command", commands[0]}, {"floor_command", commands[1]}};
    if (times.size() > 2 && !times[2].empty()) {
        whole["baseline_ms"] = median(times[2]);
        whole["baseline_command"] = commands[2];
    }
    for (const char* who : {"program", "floor"}) {
        std::ifstream in(dir / (command + "-peak-" + who + ".txt"));
        double kib = 0, largest = 0;
        bool any = false;
        while (in >> kib) {
            largest = std::max(largest, kib);
            any = true;
        }
        if (any) whole[std::string(who) + "_peak_mib"] = largest / 1024;
    }
    return whole;
}

// The date is in UTC, so it can differ from the local one around midnight.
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
    // Reads the first word of each line and skips the rest until the total is found. If the file
    // cannot be read, kib stays 0 and the text says 0.0 GiB.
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

// Precision follows magnitude to keep the columns narrow: 12500 gives "12.50 s", 250.4 gives "250
// ms", 3.14 gives "3.1 ms" and 0.042 gives "0.042 ms".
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
    char text[48];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string or_dash(const std::optional<double>& value, const char* pattern) {
    return value ? format(pattern, *value) : "-";
}
std::string ms_or_dash(const std::optional<double>& value) { return value ? format_ms(*value) : "-"; }

std::optional<double> field(const json& object, const char* name) {
    if (!object.is_object() || !object.contains(name)) return std::nullopt;
    return object[name].get<double>();
}

std::optional<double> number(const json& summary, const std::string& row, const char* name) {
    if (!summary.contains("rows") || !summary["rows"].contains(row)) return std::nullopt;
    return field(summary["rows"][row], name);
}

std::optional<double> whole_number(const json& summary, const std::string& command, const char* name) {
    if (!summary.contains("whole") || !summary["whole"].contains(command)) return std::nullopt;
    return field(summary["whole"][command], name);
}

std::optional<double> quotient(const std::optional<double>& a, const std::optional<double>& b) {
    if (!a || !b || *b <= 0) return std::nullopt;
    return *a / *b;
}

// Seconds per name of the availability test, from the repetition's time and
// the number of names it asked about.
std::optional<double> per_name_ns(const json& summary, const char* row) {
    const auto ms = number(summary, row, "ms");
    const auto names = number(summary, row, "names");
    if (!ms || !names || *names <= 0) return std::nullopt;
    // For example, 2 ms over 1000 names is 2000 ns per name.
    return *ms * 1e6 / *names;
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
    summary["whole"] = json::object();
    for (const Row& row : kWholeRows) {
        if (auto whole = read_whole(dir / "whole", row.command)) summary["whole"][row.command] = *whole;
    }
    return summary;
}

std::string with_placed(const json& s, const Row& row) {
    std::string label = row.label;
    if (const auto placed = number(s, row.command, "packages")) label += " (" + format("%.0f", *placed) + " placed)";
    return label;
}

void print_table(const json& s) {
    std::printf("Benchmarks at %s (%d packages), %s, %s\n\n", s["size"].get<std::string>().c_str(),
                s["packages"].get<int>(), s["date"].get<std::string>().c_str(),
                s["machine"].get<std::string>().c_str());

    std::optional<double> runs;
    for (const Row& row : kWholeRows) {
        if (const auto n = whole_number(s, row.command, "runs")) runs = runs ? std::min(*runs, *n) : *n;
    }
    std::printf(
        "%-44s %10s %10s %7s %12s %11s\n",
        ("whole process (hyperfine, " + (runs ? format("%.0f", *runs) + "+ runs" : std::string("not run")) + ")")
            .c_str(),
        "program", "floor", "ratio", "peak memory", "floor peak");
    for (const Row& row : kWholeRows) {
        const auto program = whole_number(s, row.command, "program_ms");
        const auto floor = whole_number(s, row.command, "floor_ms");
        std::printf("%-44s %10s %10s %7s %12s %11s\n", with_placed(s, row).c_str(), ms_or_dash(program).c_str(),
                    ms_or_dash(floor).c_str(), or_dash(quotient(program, floor), "%.2f").c_str(),
                    or_dash(whole_number(s, row.command, "program_peak_mib"), "%.1f MiB").c_str(),
                    or_dash(whole_number(s, row.command, "floor_peak_mib"), "%.1f MiB").c_str());
    }
    if (const auto find = whole_number(s, "prologue", "baseline_ms")) {
        const auto program = whole_number(s, "prologue", "program_ms");
        std::printf("%-44s %10s %10s %7s\n", "  the prologue vs find -name '*.var'", ms_or_dash(program).c_str(),
                    format_ms(*find).c_str(), or_dash(quotient(program, find), "%.2f").c_str());
    }

    std::optional<double> rounds;
    for (const Row& row : kRows) {
        if (const auto n = number(s, row.command, "repetitions")) rounds = rounds ? std::min(*rounds, *n) : *n;
    }
    std::printf(
        "\n%-44s %10s %10s %7s %10s %7s %12s\n",
        ("in process (medians of " + (rounds ? format("%.0f", *rounds) : std::string("-")) + " rounds)").c_str(),
        "program", "floor", "ratio", "baseline", "ratio", "peak memory");
    for (const Row& row : kRows) {
        const std::string label = with_placed(s, row);
        const json& rows = s["rows"];
        if (rows.contains(row.command) && rows[row.command].contains("error")) {
            std::printf("%-44s error: %s\n", label.c_str(), rows[row.command]["error"].get<std::string>().c_str());
            continue;
        }
        const auto ms = number(s, row.command, "ms");
        const auto floor = number(s, row.command, "floor_ms");
        const auto base = number(s, row.command, "baseline_ms");
        std::printf("%-44s %10s %10s %7s %10s %7s %12s\n", label.c_str(), ms_or_dash(ms).c_str(),
                    ms_or_dash(floor).c_str(), or_dash(quotient(ms, floor), "%.2f").c_str(), ms_or_dash(base).c_str(),
                    or_dash(quotient(ms, base), "%.2f").c_str(),
                    or_dash(number(s, row.command, "peak_rss_mib"), "%.1f MiB").c_str());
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
    std::printf("  (in-process peak memory is the benchmark process's: the command, the baseline and the floor)\n");
}

void print_target(const std::string& what, const std::optional<double>& value, const char* pattern, bool pass) {
    std::printf("  %-66s %9s  %s\n", what.c_str(), or_dash(value, pattern).c_str(),
                value ? (pass ? "pass" : "MISS") : "not measured");
}

void print_targets(const std::map<std::string, json>& sizes) {
    const auto at = [&](const char* size) -> const json* {
        const auto it = sizes.find(size);
        return it == sizes.end() ? nullptr : &it->second;
    };
    const auto whole_ratio = [&](const char* size, const char* command) -> std::optional<double> {
        const json* s = at(size);
        if (!s) return std::nullopt;
        return quotient(whole_number(*s, command, "program_ms"), whole_number(*s, command, "floor_ms"));
    };
    std::printf("\nTargets (whole process, against the single-threaded floor)\n");
    for (const char* size : {"M", "L", "XL"}) {
        const auto r = whole_ratio(size, "create_thin_link");
        print_target(
            std::string("create-thin, link mode at ") + size + " <= " + format("%.1f", kLinkTarget) + "x floor", r,
            "%.2fx", r && *r <= kLinkTarget);
    }
    for (const char* size : {"L", "XL"}) {
        const auto r = whole_ratio(size, "create_thin_link");
        print_target(std::string("create-thin, link mode at ") + size + " <= " + format("%.1f", kLinkThreadsTarget) +
                         "x floor (thread pool)",
                     r, "%.2fx", r && *r <= kLinkThreadsTarget);
    }
    for (const char* size : {"M", "L", "XL"}) {
        const auto r = whole_ratio(size, "create_thin_copy");
        print_target(
            std::string("create-thin, copy mode at ") + size + " <= " + format("%.1f", kCopyTarget) + "x floor", r,
            "%.2fx", r && *r <= kCopyTarget);
    }
    for (const char* size : {"L", "XL"}) {
        const auto r = whole_ratio(size, "prologue");
        print_target(std::string("prologue at ") + size + " <= " + format("%.0f", kPrologueTarget) + "x the walk floor",
                     r, "%.2fx", r && *r <= kPrologueTarget);
    }
    const std::pair<const char*, const char*> steps[] = {{"M", "L"}, {"L", "XL"}};
    for (const auto& [smaller, larger] : steps) {
        const json* a = at(smaller);
        const json* b = at(larger);
        std::optional<double> growth;
        double allowed = 0;
        if (a && b) {
            allowed = kGrowthSlack * (*b)["packages"].get<double>() / (*a)["packages"].get<double>();
            growth = quotient(whole_number(*b, "prologue", "program_ms"), whole_number(*a, "prologue", "program_ms"));
        }
        print_target(std::string("prologue growth ") + larger + "/" + smaller + " <= " +
                         (allowed > 0 ? format("%.2f", allowed) + "x" : std::string("1.1x the packages' growth")),
                     growth, "%.2fx", growth && *growth <= allowed);
    }
    for (const char* size : {"M", "L", "XL"}) {
        const json* s = at(size);
        for (const Row& row : kWholeRows) {
            std::optional<double> peak;
            double allowed = 0;
            if (s) {
                peak = whole_number(*s, row.command, "program_peak_mib");
                allowed = (*s)["packages"].get<double>() * kPeakPerPackageKiB / 1024 + kPeakBaseMiB;
            }
            const std::string name = std::string(row.command) == "prologue" ? "prologue" : row.label;
            print_target(name + ": peak at " + size +
                             " <= " + (allowed > 0 ? format("%.1f MiB", allowed) : "0.4 KiB/package + 16 MiB"),
                         peak, "%.1f MiB", peak && *peak <= allowed);
        }
    }
    const json* l = at("L");
    std::optional<double> speed_up;
    if (l) {
        const auto indexed = per_name_ns(*l, "availability_index");
        const auto plain = per_name_ns(*l, "availability_plain");
        if (indexed && plain) speed_up = *plain / *indexed;
    }
    print_target("indexed availability test at L >= 100x plain, same answers", speed_up, "%.0fx",
                 speed_up && *speed_up >= 100);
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
