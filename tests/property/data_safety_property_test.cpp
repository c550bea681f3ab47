// Random main installations and random sequences of commands: after every
// step the main installation and what its links lead to are as they were,
// the result line is one JSON line with the three keys, and a Thin VaM that a
// build finished holds exactly the dependency closure of the request.
//
// Each case is one seed. PALIMOR_PROPERTY_SEED=<n> runs the case of seed n
// alone (again); PALIMOR_PROPERTY_CASES=<m> runs m cases (from that seed, or
// from seed 1).
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/thin_tree.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "property/oracle.hpp"
#include "property/world.hpp"

namespace property {
namespace {

using fixtures::json;
using fixtures::RunOptions;
using fixtures::RunOutput;
using platform::join;
using Snapshot = std::map<std::string, fixtures::EntryState>;

const char* const kContentsFile = "VaM_Palimor_10.0.0_thin_contents.json";

// An unset and an empty variable both count as absent. Text that does not start with a number
// gives 0, because strtoull reports it that way and the result is not examined further.
std::optional<std::uint64_t> env_number(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    return std::strtoull(text, nullptr, 10);
}

// The endings passed in start with a blank themselves, so the name has two blanks there: "abc"
// gives "VaM_Palimor - abc  - Launch VaM.exe.lnk". With an empty preset there are three in a row.
std::string shortcut_name(const std::string& preset, const char* ending) {
    return "VaM_Palimor - " + preset + " " + ending;
}

// What the model believes to be at a path. Thin covers a build that broke off as well, since that
// also leaves a folder which delete-thin may remove. Foreign is a folder that both create-thin and
// delete-thin must refuse.
enum class ThinState { Absent, Thin, Foreign };

// How often each outcome came up: printed, so that a run shows what it tried.
struct Stats {
    // One Stats object serves all cases of a run. The map keeps the outcomes sorted for the
    // printed summary, and placed grows only with builds that succeeded.
    std::map<std::string, int> outcomes;
    long long steps = 0, placed = 0;
    void count(const std::string& outcome) { ++outcomes[outcome]; }
};

class Case {
public:
    // The world gets the plain seed and the commands a changed one, so that the two generators do
    // not run through the same draws.
    Case(std::uint64_t seed, const Capabilities& caps, Stats& stats)
        : seed_(seed), rng_(seed ^ 0x5eed5eedULL), world_(seed, caps), stats_(stats) {
        // Taken before the first command and never renewed: each step is compared with the
        // original state, so small changes cannot add up unseen.
        main_before_ = fixtures::snapshot_tree(world_.vam);
        outside_before_ = fixtures::snapshot_tree(world_.outside);
        for (const auto& path : world_.thin_paths) state_[path] = ThinState::Absent;
        // Comes after the loop, which would otherwise set this path back to Absent. Not every
        // world has such a folder; without one foreign_before_ stays empty and is not compared.
        if (platform::exists(world_.foreign)) {
            state_[world_.foreign] = ThinState::Foreign;
            foreign_before_ = fixtures::snapshot_tree(world_.foreign);
        }
    }

    // Empty when every step held; otherwise what failed, with the steps.
    std::string run() {
        const int steps = rng_.between(3, 7);
        // Stops at the first step with a problem. The model no longer matches the disk after it,
        // and further faults would only hide the cause.
        for (int i = 0; i < steps && problems_.empty(); ++i) {
            const std::size_t roll = rng_.below(100);
            ++stats_.steps;
            // Of 100 rolls, 45 build, 20 delete, 15 write shortcuts and 20 ask for the list.
            if (roll < 45) {
                create_thin();
            } else if (roll < 65) {
                delete_thin();
            } else if (roll < 80) {
                create_shortcut();
            } else {
                get_var_list();
            }
            check_surroundings();
        }
        if (problems_.empty()) return "";
        std::ostringstream text;
        text << "seed " << seed_ << " (replay: PALIMOR_PROPERTY_SEED=" << seed_ << ")\n";
        text << "installation:";
        for (const auto& line : world_.summary) text << "\n  " << line;
        text << "\nsteps:";
        for (const auto& line : log_) text << "\n  " << line;
        text << "\nproblems:";
        for (const auto& line : problems_) text << "\n  " << line;
        return text.str();
    }

private:
    std::uint64_t seed_;
    // Every choice of a command comes from this generator in the order of the code. Adding,
    // dropping or moving a draw, even one behind a condition, changes what a seed stands for, and
    // a noted failing seed then no longer replays its case.
    Rng rng_;
    World world_;
    Stats& stats_;
    Snapshot main_before_, outside_before_, foreign_before_;
    // Holds the separate Thin VaM paths only. Overlapping ones are never entered; the commands
    // test for them first and treat them as Foreign.
    std::map<std::string, ThinState> state_;
    std::set<std::string> main_extras_;  // files the commands may add to the main installation
    std::map<std::string, std::set<std::string>> shortcut_folders_;  // folder -> shortcut files written there
    // A command is entered before it runs, so the last line of a report is the step that failed.
    std::vector<std::string> log_;
    std::vector<std::string> problems_;

    void fault(const std::string& text) { problems_.push_back(text); }

    std::string random_preset() {
        return rng_.pick(
            std::vector<std::string>{"", "abc", "Zo\xc3\xab's preset", "  spaced  ", "\xe6\x97\xa5\xe6\x9c\xac v1.2"});
    }

    // A Thin VaM path: mostly the usual ones, at times a user's folder or one
    // that is or lies in the main installation.
    std::string pick_thin_path() {
        // Weights of 65, 12, 11 and 12. The first path comes up most often, so that later steps
        // meet what earlier ones left there.
        const std::size_t roll = rng_.below(100);
        if (roll < 65) return world_.thin_paths[0];
        if (roll < 77) return world_.thin_paths[1];
        if (roll < 88) return world_.thin_paths[2];
        return rng_.pick(world_.overlapping_thin_paths);
    }

    bool overlapping(const std::string& thin) const {
        for (const auto& path : world_.overlapping_thin_paths) {
            if (path == thin) return true;
        }
        return false;
    }

    std::string write_payload(const json& payload) {
        // All payloads share this path. That works because each command has to delete its payload,
        // which the callers check after the run.
        const std::string path = world_.tmp / "payload \xc3\xa9.json";
        fixtures::write_file(path, payload.dump());
        return path;
    }

    void add_common(std::vector<std::string>& args, RunOptions& options) {
        if (rng_.percent(30)) {
            args.push_back("--logging-level");
            args.push_back(rng_.pick(std::vector<std::string>{"DEBUG", "INFO", "ERROR", "CRITICAL"}));
        }
        // Points the run at folders of the random world instead of the machine's own drive root
        // and home.
        options.system_drive_root = world_.sysroot;
        options.home_folder = world_.home;
    }

    std::string show_args(const std::vector<std::string>& args, const RunOptions& options) {
        // Names the file system setting and the environment too, since the arguments alone would
        // not reproduce a step.
        std::string text = options.ntfs ? "[ntfs]" : "[not ntfs]";
        for (const auto& [key, value] : options.environment) text += " [" + key + "=" + value + "]";
        for (const auto& arg : args) text += " '" + arg + "'";
        return text;
    }

    // One line of compact JSON with "success", "data" and "error", in this
    // order, and exit status 0.
    std::optional<json> result_line(const RunOutput& run) {
        if (run.status != 0) {
            fault("exit status " + std::to_string(run.status) + "; stderr: " + run.err);
            return std::nullopt;
        }
        // The first line break must also be the last character. That rules out an empty output, a
        // missing line end and a second line in one test.
        if (run.out.empty() || run.out.back() != '\n' || run.out.find('\n') != run.out.size() - 1) {
            fault("not exactly one line on standard output: " + run.out + "; stderr: " + run.err);
            return std::nullopt;
        }
        json result;
        try {
            result = json::parse(run.out);
        } catch (const std::exception& error) {
            fault(std::string("result line is no JSON: ") + error.what() + ": " + run.out);
            return std::nullopt;
        }
        std::vector<std::string> keys;
        if (result.is_object()) {
            // The keys are compared in the order they are listed, so json has to be a type that
            // keeps insertion order; a sorted one would put "data" first and fail every time.
            for (const auto& [key, value] : result.items()) keys.push_back(key);
        }
        // The key list is tested first, so the lookups after it only touch keys that exist. A
        // success must carry the error false, and a failure must carry a text; what data holds is
        // left to the caller.
        if (keys != std::vector<std::string>{"success", "data", "error"} || !result["success"].is_boolean() ||
            (result["success"] == true && result["error"] != false) ||
            (result["success"] == false && !result["error"].is_string())) {
            fault("result line without the three keys in order: " + run.out);
            return std::nullopt;
        }
        return result;
    }

    void expect_failure(const json& result, const std::string& error_prefix, const json& data = "") {
        const bool ok = result["success"] == false && result["data"] == data && result["error"].is_string() &&
                        result["error"].get<std::string>().rfind(error_prefix, 0) == 0;
        if (!ok)
            fault("expected a failure \"" + error_prefix + "...\" with data " + data.dump() + ", got " + result.dump());
    }

    void expect_refusal(const json& result, const std::string& thin) {
        const json expected = {
            {"success", false}, {"data", "Failed remove thin dir " + thin}, {"error", "safe_rm_error"}};
        if (result != expected) fault("expected " + expected.dump() + ", got " + result.dump());
    }

    // ------------------------------------------------------------ requests

    std::vector<std::string> random_references(const Catalogue& catalogue, int max_count) {
        std::vector<std::string> refs;
        const int count = rng_.between(0, max_count);
        for (int i = 0; i < count; ++i) {
            const std::size_t roll = rng_.below(100);
            if (catalogue.relpaths.empty() || roll < 8) {
                refs.push_back(
                    rng_.pick(std::vector<std::string>{"Zz.None.1.var", "Gone.Missing.3.var", "Zz.None.latest.var"}));
                continue;
            }
            const std::string& relpath = rng_.pick(catalogue.relpaths);
            const std::size_t slash = relpath.find_last_of(platform::sep);
            const std::string name = slash == std::string::npos ? relpath : relpath.substr(slash + 1);
            const NameAndVersion parts = split_file_name(name);
            if (roll < 30) {
                refs.push_back(relpath);
            } else if (roll < 40) {
                std::string other = relpath;
                for (char& c : other) {
                    if (c == platform::sep) c = platform::sep == '/' ? '\\' : '/';
                }
                refs.push_back(other);
            } else if (roll < 60) {
                refs.push_back(name);
            } else if (roll < 75) {
                refs.push_back(parts.varname + ".latest.var");
            } else if (roll < 85) {
                refs.push_back(parts.varname + "." + rng_.pick(std::vector<std::string>{"99", "0", "1", "4"}) + ".var");
            } else if (roll < 97) {
                refs.push_back("Other Folder/" + name);
            } else if (roll < 99) {
                // Two file names joined by "#" can pass the exact test as one.
                const std::string& other = rng_.pick(catalogue.relpaths);
                refs.push_back(name + "#" + other.substr(other.find_last_of(platform::sep) + 1));
            } else {
                refs.push_back("notes.txt");  // no file name, no ".var": the resolution fails
            }
        }
        return refs;
    }

    // ------------------------------------------------------------ commands

    void create_thin() {
        const std::string thin = pick_thin_path();
        const Catalogue catalogue = scan_catalogue(join(world_.vam, "AddonPackages"));
        RunOptions options;
        std::vector<std::string> args = {"--vam-path", world_.vam,   "--vam-thin-path",
                                         thin,         "--cli-mode", "create-thin"};
        const std::size_t mode = rng_.below(100);
        options.ntfs = mode < 70;
        const bool copy_flag = mode >= 45 && rng_.percent(80);
        if (copy_flag) args.push_back("--copy-files");
        const bool copy_mode = !options.ntfs || copy_flag;
        const bool exclude = rng_.percent(35);
        if (exclude) args.push_back("--exclude-vars-missing-deps");
        if (rng_.percent(20)) args.push_back("--include-favorites");
        std::string preset;
        if (rng_.percent(70)) {
            preset = random_preset();
            args.push_back("--preset-name");
            args.push_back(preset);
        }
        const bool contents_file = rng_.percent(20);
        if (contents_file) options.environment["ZUR_VPR_DEVEXECUTABLE"] = "1";
        add_common(args, options);

        std::vector<std::string> favorites, plugins, selected;
        long long n_random_favs = 0;
        std::string payload_path;
        if (rng_.percent(85)) {
            json payload = json::object();
            if (rng_.percent(60)) payload["favorites_var"] = favorites = random_references(catalogue, 4);
            if (rng_.percent(40)) payload["default_plugins_var"] = plugins = random_references(catalogue, 2);
            if (rng_.percent(70)) payload["selected_var_files_var"] = selected = random_references(catalogue, 5);
            if (rng_.percent(20)) {
                payload["n_random_favs"] = n_random_favs = rng_.pick(std::vector<long long>{1000, 1, 2, -1});
            }
            payload_path = write_payload(payload);
            args.push_back("--payload-path");
            args.push_back(payload_path);
            log_.push_back("create-thin " + show_args(args, options) + " payload " + payload.dump());
        } else {
            log_.push_back("create-thin " + show_args(args, options));
        }

        // The model's answer for every pick of favourites the run can make.
        std::vector<Prediction> predictions;
        for (const auto& picked : possible_picks(favorites, n_random_favs, catalogue)) {
            std::set<std::string> references(plugins.begin(), plugins.end());
            references.insert(selected.begin(), selected.end());
            references.insert(picked.begin(), picked.end());
            Prediction prediction;
            prediction.resolved = resolve(references, catalogue);
            if (prediction.resolved) {
                prediction.closure = dependency_closure(*prediction.resolved, catalogue, world_, exclude);
            }
            predictions.push_back(std::move(prediction));
        }
        const ThinState before = overlapping(thin) ? ThinState::Foreign : state_[thin];
        std::string build_failure;
        if (copy_mode && copy_meets_a_cycle(world_.vam)) {
            build_failure = "Error copying from VaM: ";
        } else if (!world_.caps.junctions && needs_junction(copy_mode)) {
            build_failure = "Junction non-AddonPackages error: ";
        }

        const RunOutput run = fixtures::run_cli(args, options);
        if (!payload_path.empty() && platform::entry_exists(payload_path)) fault("the payload file was not deleted");
        const auto result = result_line(run);
        if (!result) return;

        const Prediction& chosen = matching_prediction(predictions, *result);
        const auto& resolved = chosen.resolved;
        const Closure& closure = chosen.closure;
        if (!resolved) {
            stats_.count("create-thin: invalid request");
            expect_failure(*result, "Get var version error: ERROR: Invalid var string");
            if (result->value("error", json()) != "Get var version error: ERROR: Invalid var string") {
                fault("expected exactly \"Get var version error: ERROR: Invalid var string\"");
            }
        } else if (closure.fails) {
            stats_.count("create-thin: malformed meta.json in the closure");
            expect_failure(*result, "Find dependencies error: ");
        } else if (before == ThinState::Foreign) {
            stats_.count(overlapping(thin) ? "create-thin: refused, overlaps the main installation"
                                           : "create-thin: refused, a user's folder");
            expect_refusal(*result, thin);
        }
        const bool fails_before_the_build = !resolved || closure.fails || before == ThinState::Foreign;
        if (fails_before_the_build) {
            // The Thin VaM's path is as it was.
            if (!overlapping(thin) && platform::entry_exists(thin) != (before != ThinState::Absent)) {
                fault("the Thin VaM's path changed although nothing was to be built: " + thin);
            }
        } else if (!build_failure.empty()) {
            stats_.count("create-thin: build fails with " + build_failure);
            expect_failure(*result, build_failure);
            state_[thin] = ThinState::Thin;  // the warning file came first
        } else {
            stats_.count(copy_mode ? "create-thin: copy build" : "create-thin: link build");
            stats_.placed += static_cast<long long>(closure.placed.size());
            state_[thin] = ThinState::Thin;
            check_built(*result, thin, copy_mode, closure.placed, preset, contents_file);
        }
    }

    // One possible outcome of a create-thin run. The closure means something only when resolved
    // holds a value. The type has to stand above matching_prediction, whose signature names it,
    // while the bodies of methods further up may use it regardless.
    struct Prediction {
        std::optional<std::vector<std::string>> resolved;  // nullopt: the resolution fails
        Closure closure;
    };

    // The favourites that the random pick may keep: all of them without a
    // pick; else any min(n, k) of the k that are catalogue paths of archives
    // with a scene, and for n < 0 the first of the shuffled list if it is one.
    std::vector<std::vector<std::string>> possible_picks(const std::vector<std::string>& favorites, long long n,
                                                         const Catalogue& catalogue) const {
        // Without a pick the list goes through as it is, duplicates included; the caller's set
        // removes them.
        if (n == 0) return {favorites};
        std::vector<std::string> pickable;
        bool some_unpickable = false;
        // Going through a set counts a favourite once even if the payload names it several times.
        for (const auto& f : std::set<std::string>(favorites.begin(), favorites.end())) {
            const bool ok = catalogue.path_of.count(f) && holds_scene(f, catalogue, world_);
            if (ok) pickable.push_back(f);
            some_unpickable = some_unpickable || !ok;
        }
        std::vector<std::vector<std::string>> picks;
        if (n < 0) {
            // For a negative number only the first shuffled entry counts. With A usable and B not,
            // the result is {A} if A comes first and nothing if B does, so both are possible.
            if (pickable.empty() || some_unpickable) picks.push_back({});
            for (const auto& f : pickable) picks.push_back({f});
            return picks;
        }
        const std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(n), pickable.size());
        // Each mask is one subset, with bit i standing for entry i, and only those of the right
        // size are kept. Three usable favourites and n = 2 leave the masks 011, 101 and 110.
        // create_thin asks for at most four favourites, which keeps the shift small. An empty list
        // still gives one empty pick, so the caller has at least one prediction.
        for (unsigned mask = 0; mask < (1u << pickable.size()); ++mask) {
            std::vector<std::string> pick;
            for (std::size_t i = 0; i < pickable.size(); ++i) {
                if (mask & (1u << i)) pick.push_back(pickable[i]);
            }
            if (pick.size() == size) picks.push_back(pick);
        }
        return picks;
    }

    // The prediction that the result line can stand for: the first one whose
    // outcome class matches and, for a build, whose closure is what was placed.
    static const Prediction& matching_prediction(const std::vector<Prediction>& predictions, const json& result) {
        const std::string error = result["error"].is_string() ? result["error"].get<std::string>() : "";
        for (const auto& p : predictions) {
            const bool invalid = !p.resolved;
            const bool fails = !invalid && p.closure.fails;
            if (error == "Get var version error: ERROR: Invalid var string") {
                if (invalid) return p;
            } else if (error.rfind("Find dependencies error: ", 0) == 0) {
                if (fails) return p;
            } else if (!invalid && !fails) {
                // Any other failure, such as a refused path or a broken build, does not depend on
                // the pick, so the first prediction that could be built will do.
                if (result["success"] != true) return p;
                const json& data = result["data"];
                if (!data.is_object() || !data.contains("all_vars") || !data["all_vars"].is_array()) return p;
                std::set<std::string> placed;
                for (const auto& entry : data["all_vars"]) {
                    // An entry that is no text is taken in its JSON form, since get would throw on
                    // it; it then matches no package and shows up in the fault.
                    placed.insert(entry.is_string() ? entry.get<std::string>() : entry.dump());
                }
                if (placed == p.closure.placed) return p;
            }
        }
        // Nothing fits, so the result is wrong whichever pick was made. The first prediction lets
        // the caller's checks describe the difference.
        return predictions.front();
    }

    // Whether the build must make a directory junction: a carried top-level
    // item that is no file (link build) or an item of Saves that is none.
    bool needs_junction(bool copy_mode) const {
        if (!copy_mode) {
            for (const auto& name : platform::list_dir(world_.vam)) {
                if (is_carried_top_level(name) && !platform::is_regular_file(join(world_.vam, name))) return true;
            }
        }
        // Looked at in both modes: a copy build still needs junctions for the folders in Saves.
        const std::string saves = join(world_.vam, "Saves");
        for (const auto& name : platform::list_dir(saves)) {
            if (is_carried_in_saves(name) && !platform::is_regular_file(join(saves, name))) return true;
        }
        return false;
    }

    void check_built(const json& result, const std::string& thin, bool copy_mode, const std::set<std::string>& placed,
                     const std::string& preset, bool contents_file) {
        if (result["success"] != true) {
            fault("expected success, got " + result.dump());
            return;
        }
        const json& data = result["data"];
        std::vector<std::string> keys;
        if (data.is_object()) {
            for (const auto& [key, value] : data.items()) keys.push_back(key);
        }
        if (keys != std::vector<std::string>{"all_vars", "missing_deps"} || !data["all_vars"].is_array() ||
            data["missing_deps"] != json::object()) {
            fault("data is not {all_vars, missing_deps: {}}: " + data.dump());
            return;
        }
        std::multiset<std::string> reported;
        for (const auto& entry : data["all_vars"]) {
            reported.insert(entry.is_string() ? entry.get<std::string>() : entry.dump());
        }
        if (reported != std::multiset<std::string>(placed.begin(), placed.end())) {
            std::string want;
            for (const auto& p : placed) want += " '" + p + "'";
            fault("all_vars " + data["all_vars"].dump() + ", the closure is" + want);
        }
        for (const auto& problem : check_thin(thin, world_.vam, copy_mode, placed, preset)) fault(problem);
        if (contents_file) {
            main_extras_.insert(kContentsFile);
            const std::string path = join(world_.vam, kContentsFile);
            try {
                if (json::parse(platform::read_file(path)) != data)
                    fault("the thin contents file differs from the data");
            } catch (const std::exception& error) {
                fault(std::string("thin contents file: ") + error.what());
            }
        }
    }

    void delete_thin() {
        std::string thin = pick_thin_path();
        // Mostly one that exists: removal is the case that can lose data.
        for (const auto& [path, state] : state_) {
            if (!overlapping(thin) && state == ThinState::Thin && rng_.percent(70)) thin = path;
        }
        RunOptions options;
        options.ntfs = rng_.percent(70);
        std::vector<std::string> args = {"--vam-path", world_.vam,   "--vam-thin-path",
                                         thin,         "--cli-mode", "delete-thin"};
        add_common(args, options);
        log_.push_back("delete-thin " + show_args(args, options));
        const ThinState before = overlapping(thin) ? ThinState::Foreign : state_[thin];
        const RunOutput run = fixtures::run_cli(args, options);
        const auto result = result_line(run);
        if (!result) return;
        if (before != ThinState::Thin) {
            stats_.count("delete-thin: refused");
            expect_refusal(*result, thin);
            return;
        }
        stats_.count("delete-thin: removed");
        const json expected = {{"success", true}, {"data", thin}, {"error", false}};
        if (*result != expected) fault("expected " + expected.dump() + ", got " + result->dump());
        if (platform::entry_exists(thin)) fault("the Thin VaM is still there: " + thin);
        state_[thin] = ThinState::Absent;
    }

    void create_shortcut() {
        RunOptions options;
        options.ntfs = rng_.percent(70);
        std::vector<std::string> args = {"--vam-path",         world_.vam,   "--vam-thin-path",
                                         world_.thin_paths[0], "--cli-mode", "create-shortcut"};
        std::string preset;
        if (rng_.percent(70)) {
            preset = random_preset();
            args.push_back("--preset-name");
            args.push_back(preset);
        }
        std::vector<std::string> names;
        const std::vector<std::pair<const char*, const char*>> kinds = {
            {"--shortcut-desktop", " - Launch (Desktop Mode).lnk"},
            {"--shortcut-openvr", " - Launch (OpenVR).lnk"},
            {"--shortcut-exe", " - Launch VaM.exe.lnk"}};
        for (const auto& [flag, ending] : kinds) {
            if (!rng_.percent(50)) continue;
            args.push_back(flag);
            names.push_back(shortcut_name(preset, ending));
        }
        std::string folder = world_.vam;
        const std::size_t where = rng_.below(100);
        bool missing_folder = false;
        if (where < 35) {
            args.push_back("--shortcut-output-path");
            args.push_back(world_.shortcuts);
            folder = world_.shortcuts;
        } else if (where < 50) {
            args.push_back("--shortcut-output-path");
            args.push_back("__desktop__");
            folder = join(world_.home, "Desktop");
        } else if (where < 62) {
            folder = world_.tmp / "no such folder\\inner";
            args.push_back("--shortcut-output-path");
            args.push_back(folder);
            missing_folder = true;
        }
        add_common(args, options);
        log_.push_back("create-shortcut " + show_args(args, options));
        const RunOutput run = fixtures::run_cli(args, options);
        const auto result = result_line(run);
        if (!result) return;
        stats_.count("create-shortcut: " + std::to_string(names.size()) + " shortcuts" +
                     (missing_folder ? ", missing folder" : ""));
        if (missing_folder && !names.empty()) {
            expect_failure(*result, "Create shortcut error: ");
            if (platform::entry_exists(folder)) fault("a missing output folder was created");
            return;
        }
        const json expected = {{"success", true}, {"data", ""}, {"error", false}};
        if (*result != expected) fault("expected " + expected.dump() + ", got " + result->dump());
        for (const auto& name : names) {
            if (!platform::is_regular_file(join(folder, name))) fault("no shortcut file " + join(folder, name));
            if (folder == world_.vam) main_extras_.insert(name);
            shortcut_folders_[folder].insert(name);
        }
    }

    void get_var_list() {
        RunOptions options;
        options.ntfs = rng_.percent(70);
        std::vector<std::string> args = {"--vam-path", world_.vam, "--cli-mode", "get-var-list"};
        const bool include = rng_.percent(65);
        if (include) args.push_back("--include-favorites");
        long long n = 0;
        std::string payload_path;
        if (rng_.percent(40)) {
            n = rng_.pick(std::vector<long long>{0, 1, 2, 3, -1, 1000});
            payload_path = write_payload(json{{"n_random_favs", n}});
            args.push_back("--payload-path");
            args.push_back(payload_path);
        }
        add_common(args, options);
        log_.push_back("get-var-list " + show_args(args, options) + " n_random_favs " + std::to_string(n));
        const Catalogue catalogue = scan_catalogue(join(world_.vam, "AddonPackages"));
        const std::set<std::string> all =
            include ? favourites(join(world_.vam, "AddonPackagesFilePrefs"), catalogue) : std::set<std::string>{};
        const RunOutput run = fixtures::run_cli(args, options);
        if (!payload_path.empty() && platform::entry_exists(payload_path)) fault("the payload file was not deleted");
        const auto result = result_line(run);
        if (!result) return;
        if ((*result)["success"] != true) {
            fault("expected success, got " + result->dump());
            return;
        }
        stats_.count(std::string("get-var-list: ") + (include ? "favourites" : "no favourites") +
                     (n != 0 ? ", pick" : ""));
        const json& data = (*result)["data"];
        json shape = data;
        if (shape.is_object()) shape["favorites"] = json::array();
        const json expected_shape = {{"user", ""},
                                     {"favorites", json::array()},
                                     {"user_default_plugins", json::array()},
                                     {"saves_paths", json::object()},
                                     {"saves_fav_paths", json::object()},
                                     {"appearances_paths", json::object()},
                                     {"appearances_fav_paths", json::object()},
                                     {"all_vars", json::object()}};
        if (shape != expected_shape || !data["favorites"].is_array()) {
            fault("data is not the eight keys in order: " + data.dump());
            return;
        }
        std::multiset<std::string> got;
        for (const auto& entry : data["favorites"])
            got.insert(entry.is_string() ? entry.get<std::string>() : entry.dump());
        const std::set<std::string> distinct(got.begin(), got.end());
        std::string want;
        for (const auto& f : all) want += " '" + f + "'";
        if (distinct.size() != got.size()) fault("a favourite reported twice: " + data["favorites"].dump());
        if (n == 0) {
            if (distinct != all) fault("favorites " + data["favorites"].dump() + ", expected" + want);
            return;
        }
        std::size_t with_scene = 0;
        for (const auto& f : all) with_scene += holds_scene(f, catalogue, world_) ? 1 : 0;
        for (const auto& f : distinct) {
            if (!all.count(f) || !holds_scene(f, catalogue, world_)) fault("picked a favourite without a scene: " + f);
        }
        const std::size_t limit = n < 0 ? 1 : static_cast<std::size_t>(n);
        if (distinct.size() > limit || (n > 0 && distinct.size() != std::min(limit, with_scene))) {
            fault("the pick of " + std::to_string(n) + " holds " + data["favorites"].dump() + " of" + want);
        }
    }

    // --------------------------------------------------- the surroundings

    void compare(const std::string& root, const Snapshot& before, const std::set<std::string>& extras,
                 const IdentityCounts& thin_names) {
        // Reported and left at once, since there is no tree to take a snapshot of.
        if (!platform::is_directory(root)) {
            fault("gone: " + root);
            return;
        }
        const Snapshot now = fixtures::snapshot_tree(root);
        Snapshot expected_now;
        for (const auto& [rel, state] : before) {
            fixtures::EntryState expected = state;
            // A name more of the file shows in its link count: only then can
            // a Thin VaM's hard links account for the difference.
            const auto seen = now.find(rel);
            if (state.kind == "file" && seen != now.end() && seen->second.link_count != state.link_count) {
                const platform::FileIdentity id = platform::file_identity(join(root, rel));
                const auto it = thin_names.find({id.volume, id.index});
                // A file with one name that a link build used once is now expected to have two.
                // After that Thin VaM is deleted its names are no longer counted, and the original
                // number is expected again.
                if (it != thin_names.end()) expected.link_count += static_cast<std::uint64_t>(it->second);
            }
            expected_now[rel] = expected;
        }
        Snapshot now_without_extras;
        for (const auto& [rel, state] : now) {
            // Excuses only what is new. A file that was there from the start must still match,
            // even if its name is among the extras.
            if (extras.count(rel) && !before.count(rel)) {
                if (state.kind != "file") fault("not a file: " + join(root, rel));
                continue;
            }
            now_without_extras[rel] = state;
        }
        const std::string differences = fixtures::describe_differences(expected_now, now_without_extras);
        if (!differences.empty()) fault("changed below " + root + ":\n" + differences);
    }

    void check_surroundings() {
        // Counted afresh after each step, since any build or removal changes which files have
        // further names.
        const IdentityCounts thin_names = names_below(world_.thin_paths);
        compare(world_.vam, main_before_, main_extras_, thin_names);
        compare(world_.outside, outside_before_, {}, thin_names);
        // No extra names are allowed for here: nothing may link to files in a user's folder.
        if (!foreign_before_.empty()) compare(world_.foreign, foreign_before_, {}, {});
        for (const auto& [folder, names] : shortcut_folders_) {
            if (folder == world_.vam) continue;
            const auto listed = platform::list_dir(folder);
            // Each folder must hold exactly the shortcuts written so far, so a lost one is noticed
            // as well as a stray one.
            if (std::set<std::string>(listed.begin(), listed.end()) != names) fault("unexpected files in " + folder);
        }
    }
};

}  // namespace

TEST(DataSafetyProperty, RandomInstallationsAndCommandSequences) {
    const Capabilities caps = detect_capabilities();
    const auto seed = env_number("PALIMOR_PROPERTY_SEED");
    const auto cases_option = env_number("PALIMOR_PROPERTY_CASES");
    // Under Wine each file operation costs far more: fewer cases there.
    const std::uint64_t default_cases = caps.windows ? 20 : 200;
    const std::uint64_t first = seed.value_or(1);
    // An explicit number of cases wins; otherwise a given seed runs alone, and without one the
    // default applies. Seed 7 runs 7 only, and seed 7 with 50 cases runs 7 to 56.
    const std::uint64_t cases = cases_option.value_or(seed ? 1 : default_cases);
    // Printed before the first case and flushed, so that the range is known even if the program
    // dies in the middle.
    std::cout << "[ property ] seeds " << first << " to " << first + cases - 1
              << " (symbolic links: " << (caps.symlinks ? "yes" : "no")
              << ", junctions: " << (caps.junctions ? "yes" : "no")
              << "); replay one with PALIMOR_PROPERTY_SEED=<seed>, more with PALIMOR_PROPERTY_CASES=<n>" << std::endl;
    RecordProperty("first_seed", std::to_string(first));
    RecordProperty("cases", std::to_string(cases));
    Stats stats;
    for (std::uint64_t s = first; s < first + cases; ++s) {
        std::string failure;
        try {
            // Each seed gets a new Case that ends with this statement, so no state passes from one
            // seed to the next except the statistics.
            failure = Case(s, caps, stats).run();
        } catch (const std::exception& error) {
            // An exception comes from the test's own code and not from a compared result, so the
            // text says so but still names the seed for a replay.
            failure = "seed " + std::to_string(s) + " (replay: PALIMOR_PROPERTY_SEED=" + std::to_string(s) +
                      "): the test itself failed: " + error.what();
        }
        if (!failure.empty()) {
            RecordProperty("failing_seed", std::to_string(s));
            ADD_FAILURE() << failure;
            return;  // the first failing seed is the one to replay
        }
    }
    std::cout << "[ property ] " << cases << " cases, " << stats.steps << " steps, " << stats.placed
              << " packages placed in finished builds:\n";
    // Shows which outcomes the run really reached; an outcome that never came up is not in the
    // list.
    for (const auto& [outcome, count] : stats.outcomes) std::cout << "  " << count << " x " << outcome << "\n";
    std::cout << std::flush;
}

}  // namespace property
