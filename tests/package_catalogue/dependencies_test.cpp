#include "package_catalogue/dependencies.hpp"

#include <exception>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "package_catalogue/catalogue_helpers.hpp"
#include "platform/fs.hpp"
#include "run_frame/constants.hpp"

namespace package_catalogue {
namespace {

using fixtures::native;
using fixtures::TempDir;
using Names = std::set<std::string>;

// One log record taken apart: the word before the first " - " and the text after it, which may run
// over several lines.
struct Record {
    std::string level;
    std::string message;
};

// One installation's AddonPackages, a log at info level in a temporary file,
// and the closure loop as the create-thin command runs it.
class Closure {
public:
    Closure()
        : logger_(std::make_unique<run_frame::TruncatingLogger>(tmp_ / "log.txt", run_frame::LOGGING_LEVEL_INFO,
                                                                std::cerr)) {
        fixtures::make_dirs(addon());
    }

    std::string addon() const { return tmp_ / "AddonPackages"; }
    std::string path_of(const std::string& relpath) const { return tmp_ / ("AddonPackages\\" + relpath); }
    // Tests spell relpaths with backslashes. Results carry native separators, so a path with a
    // folder in it must go through rel() or natives() before it is compared.
    std::string rel(const std::string& relpath) const { return native(relpath); }

    // A package whose meta.json names these dependencies.
    void package(const std::string& relpath, const std::vector<std::string>& dependencies = {}) {
        fixtures::write_package(path_of(relpath), dependencies);
    }
    // A package whose meta.json is exactly `meta_json`.
    void package_with_meta(const std::string& relpath, const std::string& meta_json) {
        fixtures::write_var(path_of(relpath), {{"meta.json", meta_json}});
    }
    // Takes the member names as they are, so a test can build an archive whose meta.json is
    // absent, misspelt or in a folder.
    void archive(const std::string& relpath, const std::vector<std::pair<std::string, std::string>>& members) {
        fixtures::write_var(path_of(relpath), members);
    }
    // A file the closure never opens.
    void file(const std::string& relpath) { fixtures::write_file(path_of(relpath), "not read"); }

    // Call this after the packages are written and before the first pass: the passes get the
    // stored snapshot, and a package written later is not in it.
    void scan() { vars_ = catalogue_tests::scan(addon()); }
    const ScannedVars& vars() const { return vars_; }

    // One step of the loop. The returned set is what the next step should take up. The request
    // goes on as a vector, so its order and its duplicates reach find_dependencies unchanged.
    std::set<std::string> pass(Dependencies& deps, const std::vector<std::string>& relpaths) {
        std::vector<std::string> native_relpaths;
        for (const auto& relpath : relpaths) native_relpaths.push_back(rel(relpath));
        return find_dependencies(deps, native_relpaths, vars_, cli_args, *logger_);
    }

    // Passes until one returns nothing; the number of passes run. With more
    // than one thread, the packages are read ahead as the command reads them.
    int closure(Dependencies& deps, const std::vector<std::string>& requested, std::size_t threads = 1) {
        deps.reader_threads = threads;
        std::vector<std::string> native_requested;
        for (const auto& relpath : requested) native_requested.push_back(rel(relpath));
        read_dependencies_ahead(deps, native_requested, vars_);
        auto found = pass(deps, requested);
        int passes = 1;
        while (!found.empty()) {
            found = find_dependencies(deps, std::vector<std::string>(found.begin(), found.end()), vars_, cli_args,
                                      *logger_);
            ++passes;
        }
        deps.reads_ahead.reset();
        return passes;
    }

    Names natives(const Names& relpaths) const {
        Names out;
        for (const auto& relpath : relpaths) out.insert(rel(relpath));
        return out;
    }

    std::vector<Record> records() const {
        std::vector<Record> out;
        const std::string path = tmp_ / "log.txt";
        if (!platform::exists(path)) return out;
        const std::string text = fixtures::read_file(path);
        const std::string start = "[LOGGER B] ";
        std::size_t pos = text.find(start);
        while (pos != std::string::npos) {
            std::size_t next = text.find("\n" + start, pos);
            const std::string record = text.substr(
                pos + start.size(), (next == std::string::npos ? text.size() - 1 : next) - pos - start.size());
            const auto dash = record.find(" - ");
            const auto level_start = record.rfind(' ', dash - 1) + 1;
            out.push_back({record.substr(level_start, dash - level_start), record.substr(dash + 3)});
            pos = next == std::string::npos ? next : next + 1;
        }
        return out;
    }
    std::vector<std::string> error_messages() const {
        std::vector<std::string> out;
        for (const auto& r : records()) {
            if (r.level == "ERROR") out.push_back(r.message);
        }
        return out;
    }
    std::vector<std::string> info_messages() const {
        std::vector<std::string> out;
        for (const auto& r : records()) {
            if (r.level == "INFO") out.push_back(r.message);
        }
        return out;
    }

    run_frame::CliArgs cli_args;

private:
    TempDir tmp_;
    std::unique_ptr<run_frame::TruncatingLogger> logger_;
    ScannedVars vars_;
};

// A trailing version of "latest" is cut to a dot before the search: A.B.latest looks for "A.B.",
// which also occurs in A.B.C.1.var and in a folder name. A fixed version is searched as it stands,
// so A.B.1 is found inside A.B.15.var. The search respects letter case. The last row expects a hit
// across two relpaths joined by "#": "P.1.var#Q.2.var" contains "1.var#Q".
TEST(FindDependencies, AvailabilityIsASubstringSearchOfTheRelpaths) {
    struct Case {
        std::string dependency;
        std::vector<std::string> entries;
        bool available;
    };
    const std::vector<Case> cases = {
        {"A.B.latest", {"A.B.3.var"}, true},
        {"A.B.latest", {"Sub\\A.B.3.var"}, true},
        {"A.B.latest", {"XA.B.3.var"}, true},
        {"A.B.latest", {"A.B.C.1.var"}, true},
        {"A.B.latest", {"Folder A.B.x\\Q.R.1.var"}, true},
        {"A.B.latest", {"A.C.3.var"}, false},
        {"A.latestB.latest", {"A.B.3.var"}, true},  // every ".latest" is replaced: A.B.
        {"A.B.1", {"A.B.1.var"}, true},
        {"A.B.1", {"A.B.15.var"}, true},
        {"A.B.1", {"XA.B.1.var"}, true},
        {"A.B.12", {"A.B.3.var"}, false},
        {"A.B.12", {"a.b.12.var"}, false},
        {"1.var#Q", {"P.1.var", "Q.2.var"}, true},  // no "#" around the expression
    };
    for (const auto& c : cases) {
        // A fresh installation for each row keeps the entries of one case from satisfying the
        // search of another.
        Closure t;
        t.package("Req.R.1.var", {c.dependency});
        for (const auto& entry : c.entries) t.file(entry);
        t.scan();
        // The three flags switch on the sets of missing and available names checked below; a
        // default-constructed object leaves them empty.
        Dependencies deps(true, true, true);
        t.pass(deps, {"Req.R.1.var"});
        EXPECT_EQ(deps.dependencies_ok, c.available ? Names{c.dependency} : Names{}) << c.dependency;
        EXPECT_EQ(deps.dependencies_missing, c.available ? Names{} : Names{c.dependency}) << c.dependency;
        EXPECT_EQ(deps.vars_with_missing_deps, c.available ? Names{} : Names{"Req.R.1.var"}) << c.dependency;
    }
}

// Being available and having a file are decided separately. "latest" takes version 5 over 3, even
// from a sub-folder. A.B.1 counts as available through A.B.15.var and, having no version 1,
// resolves to 15 rather than 7. A.B.3 takes its exact version although 5 exists. B.C.2 occurs
// inside AB.C.2.var, so the requester stays, yet nothing is placed for it.
TEST(FindDependencies, AvailableDependenciesResolveToCatalogueFiles) {
    struct Case {
        std::string dependency;
        std::vector<std::string> entries;
        Names placed;  // besides the requester
    };
    const std::vector<Case> cases = {
        {"A.B.latest", {"A.B.3.var", "Sub\\A.B.5.var"}, {"Sub\\A.B.5.var"}},
        {"A.B.1", {"A.B.15.var", "A.B.7.var"}, {"A.B.15.var"}},
        {"A.B.3", {"A.B.3.var", "A.B.5.var"}, {"A.B.3.var"}},
        {"B.C.2", {"AB.C.2.var"}, {}},  // found by the search, but B.C has no file
    };
    for (const auto& c : cases) {
        Closure t;
        t.cli_args.exclude_vars_missing_deps = true;  // the requester stays only without missing deps
        t.package("Req.R.1.var", {c.dependency});
        for (const auto& entry : c.entries) t.package(entry);
        t.scan();
        Dependencies deps;
        // Runs to the end so that packages returned by the first pass are taken up as well.
        t.closure(deps, {"Req.R.1.var"});
        Names expected = t.natives(c.placed);
        // A name without a folder is the same in native form, so it needs no conversion.
        expected.insert("Req.R.1.var");
        EXPECT_EQ(deps.vars_to_link, expected) << c.dependency;
    }
}

TEST(FindDependencies, MissingDependenciesWithAndWithoutExclusion) {
    for (const bool exclude : {false, true}) {
        Closure t;
        t.cli_args.exclude_vars_missing_deps = exclude;
        t.package("Req.R.1.var", {"Dep.D.1", "Gone.G.1"});
        t.package("Sub\\Dep.D.1.var", {"Gone.H.1"});  // placed as a dependency all the same
        t.package("Alone.A.1.var", {"Gone.G.1"});
        t.scan();
        Dependencies deps(true, true, true);
        t.closure(deps, {"Req.R.1.var", "Alone.A.1.var"});

        const Names placed =
            exclude ? t.natives({"Sub\\Dep.D.1.var"}) : t.natives({"Req.R.1.var", "Sub\\Dep.D.1.var", "Alone.A.1.var"});
        EXPECT_EQ(deps.vars_to_link, placed) << exclude;
        EXPECT_EQ(deps.vars_with_missing_deps, t.natives({"Req.R.1.var", "Sub\\Dep.D.1.var", "Alone.A.1.var"}));
        EXPECT_TRUE(deps.vars_without_missing_deps.empty());
        EXPECT_EQ(deps.dependencies_ok, Names{"Dep.D.1"});
        EXPECT_EQ(deps.dependencies_missing, (Names{"Gone.G.1", "Gone.H.1"}));
        EXPECT_EQ(deps.missing_deps_per_var.at("Req.R.1.var"), std::vector<std::string>{"Gone.G.1"});
        EXPECT_EQ(deps.missing_deps_per_var.at(t.rel("Sub\\Dep.D.1.var")), std::vector<std::string>{"Gone.H.1"});
        EXPECT_TRUE(deps.errors.empty());
    }
}

TEST(FindDependencies, WithoutFlagsOnlyTheClosureIsKept) {
    Closure t;
    t.package("Req.R.1.var", {"Dep.D.1", "Gone.G.1"});
    t.package("Dep.D.1.var");
    t.scan();
    Dependencies deps;
    t.closure(deps, {"Req.R.1.var"});
    EXPECT_EQ(deps.vars_to_link, (Names{"Req.R.1.var", "Dep.D.1.var"}));
    EXPECT_TRUE(deps.vars_with_missing_deps.empty() && deps.vars_without_missing_deps.empty() &&
                deps.dependencies_ok.empty() && deps.dependencies_missing.empty() && deps.missing_deps_per_var.empty());
}

TEST(FindDependencies, ChainOverSeveralPassesAndCycleEnd) {
    Closure t;
    t.package("A.A.1.var", {"B.B.latest"});
    t.package("Sub\\B.B.1.var", {"C.C.1"});
    t.package("C.C.1.var");
    t.package("X.X.1.var", {"Y.Y.1"});
    t.package("Y.Y.1.var", {"X.X.1"});
    t.scan();

    Dependencies chain;
    // A.A.1 returns B.B.1, B.B.1 returns C.C.1, and the pass over C.C.1 returns nothing: three
    // passes.
    EXPECT_EQ(t.closure(chain, {"A.A.1.var"}), 3);
    EXPECT_EQ(chain.vars_to_link, t.natives({"A.A.1.var", "Sub\\B.B.1.var", "C.C.1.var"}));

    // A package is read once per run: a later pass that meets X again does
    // not open it, so breaking its archive now changes nothing.
    Dependencies cycle;
    const auto first = t.pass(cycle, {"X.X.1.var"});
    EXPECT_EQ(first, Names{"Y.Y.1.var"});
    fixtures::write_file(t.path_of("X.X.1.var"), "no longer an archive");
    // Y names X, so X is returned again although it was taken up in the first pass. The repeat is
    // filtered only when the next pass meets it, which is why a cycle of two needs a third pass.
    const auto second = t.pass(cycle, {"Y.Y.1.var"});
    EXPECT_EQ(second, Names{"X.X.1.var"});
    EXPECT_TRUE(t.pass(cycle, {"X.X.1.var"}).empty());
    EXPECT_EQ(cycle.vars_to_link, (Names{"X.X.1.var", "Y.Y.1.var"}));
    EXPECT_TRUE(t.error_messages().empty());
    // Both runs share one log: three passes for the chain and three for the cycle, each with one
    // package. The pass that finds nothing new writes its record too.
    EXPECT_EQ(t.info_messages(), std::vector<std::string>(6, "Getting dependencies for 1 vars"));
}

TEST(FindDependencies, EachPackageTakenUpOncePerPassAndRun) {
    Closure t;
    t.package("A.A.1.var", {"B.B.1"});
    t.package("B.B.1.var");
    t.scan();
    Dependencies deps;
    EXPECT_TRUE(t.pass(deps, {}).empty());
    EXPECT_TRUE(deps.vars_to_link.empty() && deps.vars_analyzed.empty());

    EXPECT_EQ(t.pass(deps, {"A.A.1.var", "B.B.1.var", "A.A.1.var"}), Names{"B.B.1.var"});
    EXPECT_TRUE(t.pass(deps, {"B.B.1.var"}).empty());
    EXPECT_EQ(deps.vars_to_link, (Names{"A.A.1.var", "B.B.1.var"}));
    EXPECT_EQ(t.info_messages(),
              (std::vector<std::string>{"Getting dependencies for 0 vars", "Getting dependencies for 3 vars",
                                        "Getting dependencies for 1 vars"}));
}

TEST(FindDependencies, PackageNotInCatalogueIsOnlyNoted) {
    Closure t;
    t.package("A.A.1.var");
    t.scan();
    Dependencies deps;
    // The name is given twice but noted once, because the first meeting enters it in
    // vars_analyzed. The note goes to deps.errors and not to the log as an error.
    EXPECT_TRUE(t.pass(deps, {"Ghost.G.1.var", "Ghost.G.1.var"}).empty());
    EXPECT_EQ(deps.errors, std::vector<std::string>{"WARNING: var file Ghost.G.1.var not in known paths list."});
    EXPECT_EQ(deps.vars_analyzed, Names{"Ghost.G.1.var"});
    EXPECT_TRUE(deps.vars_to_link.empty());
    EXPECT_TRUE(t.error_messages().empty());
}

TEST(FindDependencies, UnreadableOrUnparsableMetaJsonIsLoggedAndThePackagePlaced) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> members;  // empty: not an archive at all
        std::string line;                                          // the error line's fixed start, or empty for none
    };
    const std::string bom = "\xEF\xBB\xBF";
    const std::vector<Case> cases = {
        {"NoMeta", {{"Custom/x.json", "{}"}}, "Error opening meta.json of "},
        {"UpperCase", {{"Meta.json", "{}"}}, "Error opening meta.json of "},
        {"InFolder", {{"Sub/meta.json", "{}"}}, "Error opening meta.json of "},
        {"NotZip", {}, "Error opening meta.json of "},
        {"TooLarge", {{"meta.json", "{}" + std::string(std::size_t{16} << 20, ' ')}}, "Error opening meta.json of "},
        {"Invalid", {{"meta.json", "{\"dependencies\": "}}, "Error parsing meta.json of "},
        {"NotUtf8", {{"meta.json", "{\"dependencies\": {\"Dep.\xFF\": {}}}"}}, "Error parsing meta.json of "},
        {"Surrogate", {{"meta.json", "{\"x\": \"\xED\xA0\x80\"}"}}, "Error parsing meta.json of "},
        {"TwoBoms", {{"meta.json", bom + bom + "{}"}}, "Error parsing meta.json of "},
        {"NulByte",
         {{"meta.json", "{\"dependencies\": {\"Dep.D.1\": {}}}" + std::string(1, '\0') + "}"}},
         "Error parsing meta.json of "},
        {"Bom", {{"meta.json", bom + "{\"dependencies\": {\"Dep.D.1\": {}}}"}}, ""},
        {"Fine", {{"meta.json", "{\"dependencies\": {\"Dep.D.1\": {}}}"}}, ""},
        {"AtLimit", {{"meta.json", "{}" + std::string(16 * 1024 * 1024 - 2, ' ')}}, ""},
    };
    for (const auto& c : cases) {
        Closure t;
        const std::string relpath = c.name + ".P.1.var";
        if (c.members.empty()) {
            t.file(relpath);
        } else {
            t.archive(relpath, c.members);
        }
        t.package("Dep.D.1.var");
        t.scan();
        Dependencies deps(true, true, true);
        const auto found = t.pass(deps, {relpath});

        EXPECT_EQ(deps.vars_to_link.count(relpath), 1u) << c.name;
        EXPECT_EQ(deps.vars_without_missing_deps, Names{relpath}) << c.name;
        const auto errors = t.error_messages();
        if (c.line.empty()) {
            EXPECT_TRUE(errors.empty()) << c.name << ": " << (errors.empty() ? "" : errors[0]);
            EXPECT_TRUE(deps.errors.empty()) << c.name;
            const bool has_dependency = c.name == "Bom" || c.name == "Fine";
            EXPECT_EQ(found, has_dependency ? Names{"Dep.D.1.var"} : Names{}) << c.name;
            continue;
        }
        const std::string full_path = t.path_of(relpath);
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0].rfind(c.line + full_path + " (", 0), 0u) << c.name << ": " << errors[0];
        EXPECT_NE(errors[0].find(") [Traceback] "), std::string::npos) << c.name << ": " << errors[0];
        ASSERT_EQ(deps.errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0].rfind(c.line + deps.errors[0] + " [Traceback] ", 0), 0u) << c.name;
        EXPECT_TRUE(found.empty()) << c.name;
    }
}

// The message names the first fault of a meta.json that is not UTF-8 by its
// byte and offset; after a dropped byte-order mark the offset counts from
// the end of the mark.
TEST(FindDependencies, MetaJsonThatIsNotUtf8IsNamedByByteAndOffset) {
    struct Case {
        std::string meta_json;
        std::string error;
    };
    const std::string bom = "\xEF\xBB\xBF";
    const std::vector<Case> cases = {
        {"{\"x\": \"\xFF\"}", "invalid UTF-8: byte 0xff at offset 7 cannot start a character"},
        {"{\"x\": \"\xE2\x82\x41\"}", "invalid UTF-8: byte 0x41 at offset 9 does not continue the character"},
        {"{\"dependencies\": \"\xE0\x80\x80\"}",
         "invalid UTF-8: byte 0x80 at offset 19 does not continue the character"},
        {"{\"x\": \"\xED\xA0\x80\"}", "invalid UTF-8: byte 0xa0 at offset 8 does not continue the character"},
        {"{\"x\": \"\xF0\x9F\x98", "invalid UTF-8: character at offset 7 is cut off by the end of the data"},
        {bom + "{\"x\": \"\xC3\"}", "invalid UTF-8: byte 0x22 at offset 8 does not continue the character"},
    };
    for (const auto& c : cases) {
        Closure t;
        t.package_with_meta("Bad.P.1.var", c.meta_json);
        t.scan();
        Dependencies deps;
        t.pass(deps, {"Bad.P.1.var"});
        EXPECT_EQ(deps.errors, std::vector<std::string>{t.path_of("Bad.P.1.var") + " (" + c.error + ")"});
    }
}

// Null, false, zero and empty values count as no dependencies. An object gives its keys, whatever
// their values, and nested dependencies are not followed, so Deep.D.1 is not tested. An array
// gives its strings. A string gives its characters, with the two bytes of a UTF-8 letter kept
// together.
TEST(FindDependencies, WhatTheDependenciesValueYields) {
    struct Case {
        std::string meta_json;
        Names names;  // the dependency names tested
    };
    // "Q" occurs in the catalogue (Q.Q.1.var); the other names do not.
    const std::vector<Case> cases = {
        {"{}", {}},
        {"{\"dependencies\": null}", {}},
        {"{\"dependencies\": false}", {}},
        {"{\"dependencies\": 0}", {}},
        {"{\"dependencies\": 0.0}", {}},
        {"{\"dependencies\": \"\"}", {}},
        {"{\"dependencies\": []}", {}},
        {"{\"dependencies\": {}}", {}},
        {"{\"dependencies\": {\"Q.Q.1\": {\"dependencies\": {\"Deep.D.1\": {}}}, \"M.M.2\": 5}}", {"Q.Q.1", "M.M.2"}},
        {"{\"dependencies\": [\"Q.Q.1\", \"M.M.2\"]}", {"Q.Q.1", "M.M.2"}},
        {"{\"dependencies\": \"Q\xC3\xA9\"}", {"Q", "\xC3\xA9"}},  // character by character
        {"{\"name\": \"x\", \"dependencies\": {\"Q.Q.latest\": true}}", {"Q.Q.latest"}},
    };
    for (const auto& c : cases) {
        Closure t;
        t.package_with_meta("P.P.1.var", c.meta_json);
        t.package("Q.Q.1.var");
        t.scan();
        Dependencies deps(true, true, true);
        t.pass(deps, {"P.P.1.var"});
        // Each tested name lands in one of the two sets, so their union shows which names were
        // read, wherever they ended up.
        Names tested = deps.dependencies_ok;
        tested.insert(deps.dependencies_missing.begin(), deps.dependencies_missing.end());
        EXPECT_EQ(tested, c.names) << c.meta_json;
        EXPECT_EQ(deps.vars_to_link.count("P.P.1.var"), 1u) << c.meta_json;
        EXPECT_TRUE(t.error_messages().empty()) << c.meta_json;
    }
}

// These documents are valid JSON of the wrong shape: the top level is no object, the value is a
// non-zero number or true, or a list element is no string. They are not logged as parse errors;
// the exception leaves the pass and reaches the caller.
TEST(FindDependencies, MalformedDocumentEndsThePass) {
    const std::vector<std::string> cases = {
        "[]",
        "[{\"dependencies\": {}}]",
        "\"text\"",
        "null",
        "7",
        "{\"dependencies\": 3}",
        "{\"dependencies\": -0.5}",
        "{\"dependencies\": true}",
        "{\"dependencies\": [\"Q.Q.1\", 2]}",
        "{\"dependencies\": [[\"Q.Q.1\"]]}",
    };
    for (const auto& meta_json : cases) {
        Closure t;
        t.package("Good.G.1.var", {"Q.Q.1"});
        t.package_with_meta("Bad.B.1.var", meta_json);
        t.package("Q.Q.1.var");
        t.scan();
        Dependencies deps(true, true, true);
        EXPECT_THROW(t.pass(deps, {"Good.G.1.var", "Bad.B.1.var", "Q.Q.1.var"}), std::exception) << meta_json;
        // Good.G.1.var came before the bad package, yet it is not placed either: a pass that
        // throws leaves the result sets as they were.
        EXPECT_TRUE(deps.vars_to_link.empty()) << meta_json;
        EXPECT_TRUE(deps.dependencies_ok.empty() && deps.vars_without_missing_deps.empty()) << meta_json;
        // Names are marked as analysed when they are taken up, so the bad one is included.
        // Q.Q.1.var was next in the request and is absent, which shows that the pass stopped
        // there.
        EXPECT_EQ(deps.vars_analyzed, (Names{"Good.G.1.var", "Bad.B.1.var"})) << meta_json;
        EXPECT_TRUE(t.error_messages().empty()) << meta_json;
    }
}

// Reading ahead on several threads changes nothing the passes give: the same
// packages, notes, log records and the same error ending the closure, in
// installations large enough that the threads read far ahead of the passes.
TEST(FindDependencies, ReadingAheadOnThreadsGivesWhatPassesReadingInTurnGive) {
    struct Case {
        std::string name;
        std::string bad_package;  // its meta.json replaced by `bad_meta`, or none
        std::string bad_meta;
    };
    const std::vector<Case> cases = {
        {"Sound", "", ""},
        {"UnreadableMeta", "Pkg.P37.1.var", "{\"dependencies\": "},
        {"InvalidDependencies", "Pkg.P37.1.var", "{\"dependencies\": true}"},
    };
    constexpr int kPackages = 120;
    const auto build = [&](Closure& t, const Case& c) {
        for (int i = 0; i < kPackages; ++i) {
            const std::string relpath = (i % 3 ? "" : "Sub\\") + ("Pkg.P" + std::to_string(i) + ".1.var");
            if (relpath.find(c.bad_package) != std::string::npos && !c.bad_package.empty()) {
                t.package_with_meta(relpath, c.bad_meta);
                continue;
            }
            // A tree with shared branches, cycles back to the start, a
            // missing package and references by the newest version.
            t.package(relpath, {"Pkg.P" + std::to_string((2 * i + 1) % kPackages) + ".1",
                                "Pkg.P" + std::to_string((3 * i + 2) % kPackages) + ".latest",
                                "Pkg.P" + std::to_string((i + 7) % kPackages) + ".1",
                                i % 7 ? "Pkg.P0.1" : "Gone.G" + std::to_string(i) + ".1"});
        }
        t.file("Unread.U.1.var");
        t.scan();
    };
    const std::vector<std::string> requested = {"Sub\\Pkg.P0.1.var", "Pkg.P5.1.var", "Unread.U.1.var", "Ghost.G.1.var"};
    struct Outcome {
        Dependencies deps{true, true, true};
        int passes = 0;
        std::string error;
        std::vector<std::string> info;
        std::vector<std::string> errors;
    };
    const auto run = [&](const Case& c, std::size_t threads) {
        Closure t;
        build(t, c);
        Outcome outcome;
        try {
            outcome.passes = t.closure(outcome.deps, requested, threads);
        } catch (const std::exception& e) {
            outcome.error = e.what();
        }
        outcome.deps.reads_ahead.reset();
        outcome.info = t.info_messages();
        // Records name the installation's own temporary folder.
        const auto placeless = [&](std::string text) {
            for (std::size_t at = text.find(t.addon()); at != std::string::npos; at = text.find(t.addon(), at)) {
                text.replace(at, t.addon().size(), "<addon>");
            }
            return text;
        };
        outcome.error = placeless(outcome.error);
        for (const std::string& message : t.error_messages()) outcome.errors.push_back(placeless(message));
        for (std::string& error : outcome.deps.errors) error = placeless(error);
        return outcome;
    };
    for (const auto& c : cases) {
        const Outcome alone = run(c, 1);
        EXPECT_EQ(alone.error.empty(), c.name != "InvalidDependencies") << c.name << ": " << alone.error;
        EXPECT_GT(alone.deps.vars_analyzed.size(), 30u) << c.name;
        for (const std::size_t threads : {2, 4, 16}) {
            const Outcome ahead = run(c, threads);
            const std::string what = c.name + ", " + std::to_string(threads) + " threads";
            EXPECT_EQ(ahead.error, alone.error) << what;
            EXPECT_EQ(ahead.passes, alone.passes) << what;
            EXPECT_EQ(ahead.deps.vars_to_link, alone.deps.vars_to_link) << what;
            EXPECT_EQ(ahead.deps.vars_analyzed, alone.deps.vars_analyzed) << what;
            EXPECT_EQ(ahead.deps.vars_with_missing_deps, alone.deps.vars_with_missing_deps) << what;
            EXPECT_EQ(ahead.deps.vars_without_missing_deps, alone.deps.vars_without_missing_deps) << what;
            EXPECT_EQ(ahead.deps.dependencies_ok, alone.deps.dependencies_ok) << what;
            EXPECT_EQ(ahead.deps.dependencies_missing, alone.deps.dependencies_missing) << what;
            EXPECT_EQ(ahead.deps.missing_deps_per_var, alone.deps.missing_deps_per_var) << what;
            EXPECT_EQ(ahead.deps.errors, alone.deps.errors) << what;
            EXPECT_EQ(ahead.info, alone.info) << what;
            EXPECT_EQ(ahead.errors, alone.errors) << what;
        }
    }
}

}  // namespace
}  // namespace package_catalogue
