// A package file of arbitrary bytes: opened as a ZIP archive, its member
// names listed, and its meta.json read through the dependency closure.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "command_entry/options.hpp"
#include "fuzz_support.hpp"
#include "package_catalogue/catalogue.hpp"
#include "package_catalogue/dependencies.hpp"
#include "platform/fs.hpp"
#include "platform/zip_archive.hpp"
#include "run_frame/logger.hpp"

namespace {

const fuzz_support::ScratchFolder& scratch() {
    static const fuzz_support::ScratchFolder folder;
    return folder;
}

constexpr const char* kPackage = "Fuzz.Input.1.var";

// The fuzzed package and a few names its dependencies may find; only the
// first exists on disk (the others fail to open, which is logged and goes on).
const package_catalogue::ScannedVars& catalogue() {
    static const package_catalogue::ScannedVars vars = package_catalogue::catalogue_from_relpaths(
        scratch().path().string(), {kPackage, "A.B.1.var", "A.B.12.var", "C.D.latest.var", "E.F.var"});
    return vars;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const package_catalogue::ScannedVars& vars = catalogue();
    const std::string path = *vars.var_to_path_map.find(kPackage);
    platform::write_file(path, fuzz_support::as_text(data, size));

    // The description as the closure reads it, when it can be read.
    std::optional<std::string> meta_json;
    try {
        platform::ZipArchive archive(path);
        for (const auto& name : archive.member_names()) (void)name.size();
        meta_json = archive.read_member("meta.json", 16 * 1024 * 1024);
    } catch (const platform::ZipError&) {
        // Not an archive, or no readable meta.json: an answer, not a fault.
    }
    // JSON text holds no NUL byte: such a description is unparsable, logged,
    // and its package placed without dependencies.
    const bool holds_nul = meta_json && meta_json->find('\0') != std::string::npos;

    std::ostream discard(nullptr);
    auto logger = run_frame::TruncatingLogger::without_output(discard);
    const run_frame::CliArgs cli_args;
    package_catalogue::Dependencies deps;
    std::vector<std::string> pass{kPackage};
    try {
        while (!pass.empty()) {
            const std::set<std::string> found =
                package_catalogue::find_dependencies(deps, pass, vars, cli_args, logger);
            // Every package a pass returns is one of the catalogue's.
            for (const auto& relpath : found) FUZZ_CHECK(vars.var_to_path_map.contains(relpath));
            pass.assign(found.begin(), found.end());
        }
        // A package taken up is placed whatever its description says, when
        // packages with missing dependencies are not left out.
        FUZZ_CHECK(deps.vars_to_link.contains(kPackage));
        for (const auto& relpath : deps.vars_to_link) FUZZ_CHECK(vars.var_to_path_map.contains(relpath));
        if (holds_nul) {
            FUZZ_CHECK(std::any_of(deps.errors.begin(), deps.errors.end(),
                                   [&](const std::string& error) { return error.starts_with(path + " ("); }));
        }
    } catch (const std::exception&) {
        // Only a parsed description that is malformed ends the pass with an
        // error; one that cannot be read or parsed does not.
        FUZZ_CHECK(deps.vars_analyzed.contains(kPackage));
        FUZZ_CHECK(meta_json && !holds_nul);
    }
    return 0;
}
