// Times whole commands, run in-process through command_entry::run on a
// generated installation, next to the floor (floor.cpp: the unavoidable work
// done tightly) and to the plain baseline (baselines.cpp: the same work with
// the standard library, libzip and nlohmann/json). tools/bench runs it once
// per benchmark, so that each one's peak memory is its own.
//
//   palimor_bench --data=DIR [Google Benchmark flags]   run the benchmarks
//   palimor_bench prepare --data=DIR                    note the closure of the payload, check the floor's
//   palimor_bench report ...                            print the table (report.cpp)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "baselines.hpp"
#include "command_entry/config.hpp"
#include "command_entry/run_environment.hpp"
#include "floor.hpp"
#include "generator.hpp"
#include "package_catalogue/catalogue.hpp"
#include "package_catalogue/substring_index.hpp"
#include "platform/paths.hpp"
#include "platform/zip_archive.hpp"
#include "report.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Paths {
    std::string data;      // the generated folder
    std::string vam;       // the installation
    std::string addon;     // its AddonPackages
    std::string thin;      // where the Thin VaM goes
    std::string requests;  // the payload as generated
    std::string payload;   // the copy a run reads (and deletes)
    std::string closure;   // the packages create-thin places, one a line
    std::string no_logs;   // a drive root without a log folder: nothing is logged
};

Paths paths_for(const std::string& data) {
    Paths p;
    p.data = fs::absolute(data).lexically_normal().native();
    p.vam = bench::vam_folder(p.data);
    p.addon = platform::join(p.vam, "AddonPackages");
    p.thin = platform::join(p.data, "VaM_thin");
    p.requests = bench::requests_file(p.data);
    p.payload = platform::join(p.data, "payload.json");
    p.closure = platform::join(p.data, "closure.txt");
    p.no_logs = platform::join(p.data, "no_logs");
    return p;
}

// Peak resident memory of this process so far (Linux), in MiB; 0 elsewhere.
double peak_rss_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

struct RunOutput {
    int status = 0;
    std::string out;
    std::string err;
};

// One whole run as the process would make it, with a faked partition list:
// the installation's drive is NTFS (link mode) or exFAT (copy mode).
RunOutput run_command(const Paths& p, const std::vector<std::string>& args, bool ntfs) {
    std::ostringstream out, err;
    command_entry::RunEnvironment env;
    env.args = args;
    env.out = &out;
    env.err = &err;
    env.executable_folder = [vam = p.vam] { return vam; };
    env.desktop_folder = platform::join(p.data, "Desktop");
    env.system_drive_root = p.no_logs;
    const std::string root = p.vam.substr(0, p.vam.find(platform::sep) + 1);
    env.partitions = [root, ntfs] {
        return std::vector<platform::Partition>{{root, ntfs ? "NTFS" : "exFAT", "bench"}};
    };
    RunOutput output;
    output.status = command_entry::run(env);
    output.out = out.str();
    output.err = err.str();
    return output;
}

// The result line's data; throws unless the command reported success.
json successful_data(const RunOutput& output, const std::string& what) {
    const auto line_end = output.out.find('\n');
    json result = json::parse(output.out.substr(0, line_end), nullptr, false);
    if (output.status != 0 || result.is_discarded() || !result.value("success", false)) {
        throw std::runtime_error(what + " failed: status " + std::to_string(output.status) + ", out " + output.out +
                                 ", err " + output.err);
    }
    return result["data"];
}

std::vector<std::string> unhide_args(const Paths& p) { return {"--vam-path", p.vam, "--cli-mode", "unhide-files"}; }
std::vector<std::string> favourites_args(const Paths& p) {
    return {"--vam-path", p.vam, "--cli-mode", "get-var-list", "--include-favorites"};
}
std::vector<std::string> create_args(const Paths& p) {
    return {"--vam-path", p.vam, "--vam-thin-path", p.thin, "--cli-mode", "create-thin", "--payload-path", p.payload};
}
std::vector<std::string> delete_args(const Paths& p) {
    return {"--vam-path", p.vam, "--vam-thin-path", p.thin, "--cli-mode", "delete-thin"};
}

void fresh_payload(const Paths& p) { fs::copy_file(p.requests, p.payload, fs::copy_options::overwrite_existing); }

bench::FloorOptions floor_options(const Paths& p, bool copy) {
    bench::FloorOptions options;
    options.vam = p.vam;
    options.thin = p.thin;
    options.payload = p.payload;
    options.copy = copy;
    return options;
}

// Throws unless the floor placed exactly the packages of the closure.
void check_same_packages(const std::vector<std::string>& floor_placed, const std::vector<std::string>& closure) {
    const std::set<std::string> a(floor_placed.begin(), floor_placed.end()), b(closure.begin(), closure.end());
    if (a == b) return;
    std::size_t only_floor = 0, only_program = 0;
    for (const auto& relpath : a) only_floor += b.count(relpath) == 0;
    for (const auto& relpath : b) only_program += a.count(relpath) == 0;
    throw std::runtime_error("the floor placed " + std::to_string(a.size()) + " packages, the program " +
                             std::to_string(b.size()) + " (" + std::to_string(only_floor) + " only by the floor, " +
                             std::to_string(only_program) + " only by the program)");
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path + " (run palimor_bench prepare first)");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// A benchmark of one iteration per repetition: `prepare` runs untimed before
// `work`, and the first round is a warm-up that is not counted. The baseline
// and the floor run right after the work in every round, so that all three
// see the machine in the same state; their times are the counters
// "baseline_ms" and "floor_ms".
using Step = std::function<void()>;
struct Timed {
    std::function<void()> setup = nullptr;  // once, before the warm-up
    Step prepare = nullptr;                 // before the work, the baseline and the floor
    Step work = nullptr;
    Step baseline = nullptr;
    Step floor = nullptr;
    Step check = nullptr;                                       // after the warm-up's work
    Step floor_check = nullptr;                                 // after the warm-up's floor
    std::function<void(benchmark::State&)> counters = nullptr;  // after every repetition
};

double seconds_of(const Step& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run_timed(benchmark::State& state, const std::shared_ptr<Timed>& timed, const std::shared_ptr<bool>& warmed) {
    const Step nothing = [] {};
    const Step& prepare = timed->prepare ? timed->prepare : nothing;
    // The medians of the others' rounds; Google Benchmark takes the median of
    // the counters across repetitions, and each repetition is one round.
    double baseline = 0, floor = 0;
    try {
        if (!*warmed) {
            if (timed->setup) timed->setup();
            prepare();
            timed->work();
            if (timed->check) timed->check();
            if (timed->baseline) {
                prepare();
                timed->baseline();
            }
            if (timed->floor) {
                prepare();
                timed->floor();
                if (timed->floor_check) timed->floor_check();
            }
            *warmed = true;
        }
        for (auto _ : state) {
            prepare();
            state.SetIterationTime(seconds_of(timed->work));
            if (timed->baseline) {
                prepare();
                baseline = seconds_of(timed->baseline);
            }
            if (timed->floor) {
                prepare();
                floor = seconds_of(timed->floor);
            }
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    if (timed->counters) timed->counters(state);
    if (timed->baseline) state.counters["baseline_ms"] = baseline * 1e3;
    if (timed->floor) state.counters["floor_ms"] = floor * 1e3;
    state.counters["peak_rss_mib"] = peak_rss_mib();
}

void add(const std::string& name, Timed timed) {
    auto shared = std::make_shared<Timed>(std::move(timed));
    auto warmed = std::make_shared<bool>(false);
    benchmark::RegisterBenchmark(name.c_str(),
                                 [shared, warmed](benchmark::State& state) { run_timed(state, shared, warmed); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

// The dependency expressions that the closure of the payload tests, as the
// availability test gets them: every ".latest" turned into ".".
std::vector<std::string> closure_expressions(const Paths& p, std::size_t limit) {
    std::vector<std::string> expressions;
    for (const auto& relpath : read_lines(p.closure)) {
        platform::ZipArchive archive(platform::join(p.addon, relpath));
        const json meta = json::parse(archive.read_member("meta.json", 1 << 24));
        for (const auto& [name, value] : meta["dependencies"].items()) {
            std::string expression;
            for (std::size_t i = 0; i < name.size();) {
                if (name.compare(i, 7, ".latest") == 0) {
                    expression += '.';
                    i += 7;
                } else {
                    expression += name[i++];
                }
            }
            expressions.push_back(expression);
            if (expressions.size() == limit) return expressions;
        }
    }
    return expressions;
}

void register_benchmarks(const Paths& p) {
    // The prologue with its catalogue scan, through the shortest command.
    add("prologue", {.work = [p] { successful_data(run_command(p, unhide_args(p), true), "unhide-files"); },
                     .baseline = [p] { benchmark::DoNotOptimize(bench::walk_var_files(p.addon)); },
                     .floor = [p] { benchmark::DoNotOptimize(bench::floor_walk(floor_options(p, false))); }});

    auto favourites = std::make_shared<std::size_t>(0);
    auto floor_favourites = std::make_shared<std::size_t>(0);
    add("get_var_list",
        {.work =
             [p, favourites] {
                 *favourites =
                     successful_data(run_command(p, favourites_args(p), true), "get-var-list")["favorites"].size();
             },
         .baseline =
             [p] {
                 benchmark::DoNotOptimize(bench::walk_var_files(p.addon));
                 benchmark::DoNotOptimize(
                     bench::walk_favourite_markers(platform::join(p.vam, "AddonPackagesFilePrefs")));
             },
         .floor =
             [p, floor_favourites] { *floor_favourites = bench::floor_favourites(floor_options(p, false)).favourites; },
         .check =
             [favourites] {
                 if (*favourites == 0) throw std::runtime_error("get-var-list found no favourites");
             },
         .floor_check =
             [favourites, floor_favourites] {
                 if (*floor_favourites != *favourites) {
                     throw std::runtime_error("the floor found " + std::to_string(*floor_favourites) +
                                              " favourites, the program " + std::to_string(*favourites));
                 }
             }});

    for (const bool copy : {false, true}) {
        const std::string mode = copy ? "copy" : "link";
        const Step clear = [p] {
            bench::remove_tree(p.thin);
            fresh_payload(p);
        };
        auto placed = std::make_shared<std::size_t>(0);
        auto closure = std::make_shared<std::vector<std::string>>();
        auto floor_placed = std::make_shared<std::vector<std::string>>();
        add("create_thin_" + mode,
            {.setup = [p, closure] { *closure = read_lines(p.closure); },
             .prepare = clear,
             .work =
                 [p, copy, placed] {
                     *placed = successful_data(run_command(p, create_args(p), !copy), "create-thin")["all_vars"].size();
                 },
             .baseline =
                 [p, copy, closure] {
                     benchmark::DoNotOptimize(bench::walk_var_files(p.addon));
                     benchmark::DoNotOptimize(bench::read_meta_files(p.addon, *closure));
                     bench::build_thin_tree(p.vam, p.thin, *closure, copy);
                 },
             .floor = [p, copy,
                       floor_placed] { *floor_placed = bench::floor_create_thin(floor_options(p, copy)).placed; },
             .check =
                 [closure, placed] {
                     if (*placed != closure->size()) throw std::runtime_error("closure differs from prepare");
                 },
             .floor_check = [closure, floor_placed] { check_same_packages(*floor_placed, *closure); },
             .counters =
                 [placed](benchmark::State& state) { state.counters["packages"] = static_cast<double>(*placed); }});
    }

    // The Thin VaM to remove is laid out plainly, so that no command but the
    // measured one runs in the process.
    auto closure = std::make_shared<std::vector<std::string>>();
    const auto load = [p, closure] { *closure = read_lines(p.closure); };
    const Step lay_out = [p, closure] {
        bench::remove_tree(p.thin);
        bench::build_thin_tree(p.vam, p.thin, *closure, false);
    };
    add("delete_thin", {.setup = load,
                        .prepare = lay_out,
                        .work = [p] { successful_data(run_command(p, delete_args(p), true), "delete-thin"); },
                        .baseline =
                            [p] {
                                benchmark::DoNotOptimize(bench::walk_var_files(p.addon));
                                bench::remove_tree(p.thin);
                            },
                        .floor = [p] { bench::floor_delete_thin(floor_options(p, false)); },
                        .check =
                            [p] {
                                if (fs::exists(p.thin)) throw std::runtime_error("delete-thin left the Thin VaM");
                            }});

    // The availability test alone: the catalogue's index against a plain
    // search of its joined text, on the names that the payload's closure
    // tests. Setting up checks that both give the same answers.
    struct Catalogue {
        package_catalogue::ScannedVars vars;
        std::vector<std::string> names;
    };
    auto catalogue = std::make_shared<Catalogue>();
    const auto load_catalogue = [p, catalogue] {
        run_frame::Config config;
        config.addon_packages_path = p.addon;
        catalogue->vars = package_catalogue::find_var_paths(config);
        catalogue->names = closure_expressions(p, 2000);
        for (const auto& name : catalogue->names) {
            const bool indexed = package_catalogue::is_dependency_available(catalogue->vars, name);
            const bool plain = catalogue->vars.var_list_concatenated.find(name) != std::string::npos;
            if (indexed != plain) throw std::runtime_error("the index and the plain search disagree on " + name);
        }
    };
    const auto per_name = [catalogue](int rounds) {
        return [catalogue, rounds](benchmark::State& state) {
            state.counters["names"] = static_cast<double>(catalogue->names.size() * rounds);
            state.counters["text_bytes"] = static_cast<double>(catalogue->vars.var_list_concatenated.size());
        };
    };
    constexpr int kIndexRounds = 200;  // one pass over the names is too short to time
    add("availability_index", {.setup = load_catalogue,
                               .work =
                                   [catalogue] {
                                       std::size_t found = 0;
                                       for (int round = 0; round < kIndexRounds; ++round) {
                                           for (const auto& name : catalogue->names) {
                                               found +=
                                                   package_catalogue::is_dependency_available(catalogue->vars, name);
                                           }
                                       }
                                       benchmark::DoNotOptimize(found);
                                   },
                               .counters = per_name(kIndexRounds)});
    add("availability_plain", {.setup = load_catalogue,
                               .work =
                                   [catalogue] {
                                       std::size_t found = 0;
                                       const std::string_view text = catalogue->vars.var_list_concatenated;
                                       for (const auto& name : catalogue->names)
                                           found += text.find(name) != std::string::npos;
                                       benchmark::DoNotOptimize(found);
                                   },
                               .counters = per_name(1)});
    add("availability_index_build", {.setup = load_catalogue, .work = [catalogue] {
                                         package_catalogue::SubstringIndex index(catalogue->vars.var_list_concatenated);
                                         benchmark::DoNotOptimize(index);
                                     }});
}

// Runs create-thin once and notes the packages it placed, for the baselines
// and for the Thin VaM that delete-thin removes; then checks that the floor
// places the same packages. A difference fails the run.
int prepare(const Paths& p) {
    fs::create_directories(p.no_logs);
    bench::remove_tree(p.thin);
    fresh_payload(p);
    const json data = successful_data(run_command(p, create_args(p), true), "create-thin");
    std::vector<std::string> closure;
    for (const auto& relpath : data["all_vars"]) closure.push_back(relpath.get<std::string>());
    {
        std::ofstream out(p.closure, std::ios::trunc);
        for (const auto& relpath : closure) out << relpath << '\n';
    }
    bench::remove_tree(p.thin);
    std::cout << closure.size() << " packages placed for "
              << json::parse(std::ifstream(p.requests))["selected_var_files_var"].size() << " requested\n";

    fresh_payload(p);
    const bench::FloorResult floor = bench::floor_create_thin(floor_options(p, false));
    bench::remove_tree(p.thin);
    check_same_packages(floor.placed, closure);
    std::cout << "The floor places the same " << floor.placed.size() << " packages\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        if (!args.empty() && args[0] == "report")
            return bench::report(std::vector<std::string>(args.begin() + 1, args.end()));

        std::string data;
        std::vector<char*> rest{argv[0]};
        bool prepare_only = false;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg.rfind("--data=", 0) == 0) {
                data = arg.substr(7);
            } else if (arg == "prepare") {
                prepare_only = true;
            } else {
                rest.push_back(argv[i]);
            }
        }
        if (data.empty()) {
            std::cerr << "usage: palimor_bench [prepare] --data=DIR [benchmark flags] | palimor_bench report ...\n";
            return 2;
        }
        const Paths p = paths_for(data);
        if (prepare_only) return prepare(p);

        register_benchmarks(p);
        int rest_count = static_cast<int>(rest.size());
        benchmark::Initialize(&rest_count, rest.data());
        if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 2;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "palimor_bench: " << e.what() << "\n";
        return 1;
    }
}
