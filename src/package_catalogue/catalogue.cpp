#include "package_catalogue/catalogue.hpp"

#include <algorithm>
#include <utility>

#include "package_catalogue/search_index.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/walk.hpp"

namespace package_catalogue {

namespace {

constexpr std::string_view kVarSuffix = ".var";

// The recursive *.var search. A folder lists its own var files first, then
// each sub-folder's whole subtree in listing order; nothing is sorted. Links
// count as what they lead to; a folder link back to a folder above it would
// repeat the walk under ever longer paths and is not entered again, and a
// folder that cannot be listed contributes nothing.
class VarSearch final : public platform::WalkVisitor {
public:
    VarSearch(const std::string& root, std::vector<std::string>& relpaths) : root_(root), relpaths_(relpaths) {}

    std::vector<std::size_t> visit(platform::WalkFolder& folder,
                                   const std::vector<platform::WalkEntry>& entries) override {
        const std::string rel_prefix =
            folder.path().size() == root_.size() ? std::string() : folder.path().substr(root_.size() + 1) + platform::sep;
        std::vector<std::size_t> sub_folders;
        for (const auto& entry : entries) {
            const std::string_view name = entry.name;
            if (name.empty() || name.front() == '.') continue;
            // Letter case counts: A.B.1.VAR is no package on any platform.
            if (name.ends_with(kVarSuffix) && entry.kind == platform::WalkEntry::Kind::file) {
                relpaths_.push_back(rel_prefix + std::string(name));
            } else if (entry.kind == platform::WalkEntry::Kind::folder) {
                sub_folders.push_back(entry.position);
            }
        }
        return sub_folders;
    }
    void unlistable(const std::string&, const platform::FsError&) override {}
    void loop(const std::string&) override {}

private:
    const std::string& root_;
    std::vector<std::string>& relpaths_;
};

// "#", the entries joined by "#", "#".
std::string joined_with_hashes(const std::vector<std::string>& entries) {
    std::size_t size = 1;
    for (const auto& entry : entries) size += entry.size() + 1;
    std::string text;
    text.reserve(std::max<std::size_t>(size, 2));
    text += '#';
    for (const auto& entry : entries) {
        text += entry;
        text += '#';
    }
    if (entries.empty()) text += '#';
    return text;
}

}  // namespace

ScannedVars find_var_paths(const run_frame::Config& config) {
    std::vector<std::string> relpaths;
    VarSearch search(config.addon_packages_path, relpaths);
    platform::walk(config.addon_packages_path, platform::WalkOptions{platform::LinkPolicy::follow, false}, search);
    return catalogue_from_relpaths(config.addon_packages_path, relpaths);
}

ScannedVars catalogue_from_relpaths(const std::string& root, const std::vector<std::string>& relpaths) {
    ScannedVars vars;
    vars.var_path_list.reserve(relpaths.size());
    vars.var_list.reserve(relpaths.size());
    vars.var_to_path_map.reserve(relpaths.size());
    vars.dotvar_to_relpath_map.reserve(relpaths.size());
    vars.relpath_to_dotvar_map.reserve(relpaths.size());
    vars.varname_latest.reserve(relpaths.size());
    for (const auto& relpath : relpaths) {
        std::string var_path = platform::join(root, relpath);
        vars.var_path_list.push_back(var_path);
        vars.var_to_path_map.set(relpath, std::move(var_path));
    }
    for (const auto& [relpath, path] : vars.var_to_path_map) vars.var_list.push_back(relpath);
    vars.var_list_concatenated = joined_with_hashes(vars.var_list);

    for (const auto& relpath : vars.var_list) {
        std::string dotvar = substr_after_last_slash(relpath);
        vars.dotvar_to_relpath_map.set(dotvar, relpath);
        vars.relpath_to_dotvar_map.set(relpath, std::move(dotvar));
    }
    vars.dotvar_list.reserve(vars.dotvar_to_relpath_map.size());
    for (const auto& [dotvar, relpath] : vars.dotvar_to_relpath_map) vars.dotvar_list.push_back(dotvar);
    vars.dotvar_list_concatenated = joined_with_hashes(vars.dotvar_list);

    for (const auto& dotvar : vars.dotvar_list) {
        VarParts parts = get_parts_from_var_str(dotvar);
        VarVersion* latest = vars.varname_latest.find(parts.varname);
        if (!latest) {
            vars.varname_latest.set(std::move(parts.varname), std::move(parts.version));
        } else if (parts.version > *latest) {
            *latest = std::move(parts.version);
        }
    }
    vars.search_index = std::make_shared<const SearchIndex>(vars.var_list_concatenated, vars.dotvar_list_concatenated);
    return vars;
}

bool is_exact_file_name(const ScannedVars& orig_vars, std::string_view dotvar) {
    return orig_vars.search_index->is_exact_file_name(dotvar);
}

bool is_dependency_available(const ScannedVars& orig_vars, std::string_view expression) {
    return orig_vars.search_index->is_dependency_available(expression);
}

}  // namespace package_catalogue
