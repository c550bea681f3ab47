#include "package_catalogue/catalogue.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <utility>

#include "package_catalogue/substring_index.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/utf8.hpp"

namespace package_catalogue {

// Which text an index was made from, by storage and length: enough to notice
// a text replaced after a search, at no cost per search.
struct IndexedText {
    const char* data = nullptr;
    std::size_t size = 0;

    bool is(const std::string& text) const { return data == text.data() && size == text.size(); }
};

// Where each run of eight bytes of a text starts, grouped by a hash of the
// run. A needle of eight bytes or more occurs exactly where one of its runs
// (the one in the smallest group) does with the needle around it; an empty
// group rules the needle out. Dependency names are long and their runs rare,
// so this settles them at a few comparisons each, and is made in two passes
// over the text, several times faster than an index of every suffix.
class RunPositions {
public:
    enum class Answer { absent, present, unknown };

    explicit RunPositions(std::string_view text) : text_(text) {
        if (text.size() < kRun || text.size() >= UINT32_MAX) return;
        const std::size_t runs = text.size() - kRun + 1;
        std::size_t groups = 16;
        while (groups < runs / 2) groups *= 2;
        shift_ = 64;
        for (std::size_t g = groups; g > 1; g /= 2) --shift_;
        starts_.assign(groups + 1, 0);
        for (std::size_t i = 0; i < runs; ++i) ++starts_[group_of(text.data() + i) + 1];
        for (std::size_t g = 0; g < groups; ++g) starts_[g + 1] += starts_[g];
        positions_.resize(runs);
        std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
        for (std::size_t i = 0; i < runs; ++i) {
            positions_[next[group_of(text.data() + i)]++] = static_cast<std::uint32_t>(i);
        }
    }

    Answer find(std::string_view needle) const {
        if (needle.size() < kRun || starts_.empty()) return Answer::unknown;
        std::size_t best_offset = 0, best_group = 0, best_size = SIZE_MAX;
        for (std::size_t k = 0; k + kRun <= needle.size() && best_size > 0; ++k) {
            const std::size_t g = group_of(needle.data() + k);
            const std::size_t size = starts_[g + 1] - starts_[g];
            if (size < best_size) {
                best_offset = k;
                best_group = g;
                best_size = size;
            }
        }
        if (best_size == 0) return Answer::absent;
        if (best_size > kMaxCandidates) return Answer::unknown;
        for (std::size_t c = starts_[best_group]; c < starts_[best_group + 1]; ++c) {
            const std::size_t at = positions_[c];
            if (at < best_offset) continue;
            const std::size_t start = at - best_offset;
            if (start + needle.size() <= text_.size() && text_.compare(start, needle.size(), needle) == 0) {
                return Answer::present;
            }
        }
        return Answer::absent;
    }

private:
    static constexpr std::size_t kRun = 8;
    static constexpr std::size_t kMaxCandidates = 256;  // beyond, a plain search or the full index

    std::size_t group_of(const char* run) const {
        std::uint64_t value;
        std::memcpy(&value, run, kRun);
        value ^= value >> 29;
        return static_cast<std::size_t>((value * 0x9E3779B97F4A7C15ULL) >> shift_);
    }

    std::string_view text_;
    std::vector<std::uint32_t> starts_;     // group g holds positions_[starts_[g] .. starts_[g + 1])
    std::vector<std::uint32_t> positions_;  // run starts, in group order
    int shift_ = 0;
};

struct SearchIndexes {
    // For the availability test: most names are settled by their runs of
    // bytes; the others (short ones, or made of common runs) are searched
    // plainly until so many were that an index of every suffix pays for itself.
    IndexedText var_list_source;
    std::string var_list_text;
    std::optional<RunPositions> var_list_runs;  // views into var_list_text
    std::size_t plain_searches = 0;
    std::optional<SubstringIndex> var_list;

    // For the exact test. A file name without "#" occurs as "#name#" exactly
    // when it is one of the fields between two neighbouring "#" characters;
    // a name holding "#" may span fields and is looked up in the whole text.
    IndexedText dotvar_list_source;
    std::string dotvar_list_text;
    std::unordered_set<std::string_view> dotvar_fields;  // views into dotvar_list_text
    std::optional<SubstringIndex> dotvar_list;
};

namespace {

SearchIndexes& search_indexes(const ScannedVars& vars) {
    auto& indexes = vars.search_indexes.indexes;
    if (!indexes) indexes = std::make_shared<SearchIndexes>();
    return *indexes;
}

constexpr std::string_view kVarSuffix = ".var";

// The recursive *.var search. A folder lists its own var files first, then
// each sub-folder's whole subtree in listing order; nothing is sorted.
class VarSearch {
public:
    explicit VarSearch(std::vector<std::string>& relpaths) : relpaths_(relpaths) {}

    void visit(const std::string& folder, const std::string& rel_prefix) {
        std::vector<platform::DirEntry> entries;
        platform::FileIdentity identity;
        try {
            identity = platform::file_identity(folder);
            // A folder link back to a folder above it would repeat the walk
            // under ever longer paths; such a folder is not entered again.
            if (std::find(ancestors_.begin(), ancestors_.end(), identity) != ancestors_.end()) return;
            entries = platform::list_dir_entries(folder);
        } catch (const platform::FsError&) {
            return;  // a folder that cannot be listed contributes nothing
        }

        // The listing's kinds spare a query per entry; links and entries of
        // unknown kind are asked about, their targets deciding.
        using platform::EntryKind;
        const auto is_file = [&](const platform::DirEntry& entry) {
            return entry.kind == EntryKind::unknown ? platform::is_regular_file(platform::join(folder, entry.name))
                                                    : entry.kind == EntryKind::file;
        };
        const auto is_folder = [&](const platform::DirEntry& entry) {
            return entry.kind == EntryKind::unknown ? platform::is_directory(platform::join(folder, entry.name))
                                                    : entry.kind == EntryKind::folder;
        };
        std::vector<std::string> sub_folders;
        for (const auto& entry : entries) {
            const std::string& name = entry.name;
            if (name.empty() || name.front() == '.') continue;
            // Letter case counts: A.B.1.VAR is no package on any platform.
            if (std::string_view(name).ends_with(kVarSuffix) && is_file(entry)) {
                relpaths_.push_back(rel_prefix + name);
            } else if (is_folder(entry)) {
                sub_folders.push_back(name);
            }
        }
        ancestors_.push_back(identity);
        for (const auto& name : sub_folders) {
            visit(platform::join(folder, name), rel_prefix + name + platform::sep);
        }
        ancestors_.pop_back();
    }

private:
    std::vector<std::string>& relpaths_;
    std::vector<platform::FileIdentity> ancestors_;  // folders on the current walk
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

void collect_files_ending_with(const std::string& folder, std::string_view ending, std::vector<std::string>& out) {
    std::vector<std::string> names;
    try {
        names = platform::list_dir(folder);
    } catch (const platform::FsError&) {
        return;
    }
    std::vector<std::string> sub_folders;
    for (const auto& name : names) {
        std::string path = platform::join(folder, name);
        if (platform::is_directory(path)) {
            if (!platform::is_link(path)) sub_folders.push_back(std::move(path));
        } else if (std::string_view(name).ends_with(ending)) {
            out.push_back(std::move(path));
        }
    }
    for (const auto& path : sub_folders) collect_files_ending_with(path, ending, out);
}

}  // namespace

ScannedVars find_var_paths(const run_frame::Config& config) {
    std::vector<std::string> relpaths;
    VarSearch(relpaths).visit(config.addon_packages_path, "");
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
    return vars;
}

bool is_exact_file_name(const ScannedVars& orig_vars, std::string_view dotvar) {
    SearchIndexes& indexes = search_indexes(orig_vars);
    const std::string& text = orig_vars.dotvar_list_concatenated;
    if (!indexes.dotvar_list_source.is(text)) {
        indexes.dotvar_list_source = {};
        indexes.dotvar_list.reset();
        indexes.dotvar_fields.clear();
        indexes.dotvar_list_text = text;
        const std::string_view copy = indexes.dotvar_list_text;
        for (auto hash = copy.find('#'); hash != std::string_view::npos;) {
            const auto next = copy.find('#', hash + 1);
            if (next == std::string_view::npos) break;
            indexes.dotvar_fields.insert(copy.substr(hash + 1, next - hash - 1));
            hash = next;
        }
        indexes.dotvar_list_source = {text.data(), text.size()};
    }
    if (dotvar.find('#') == std::string_view::npos) return indexes.dotvar_fields.count(dotvar) != 0;

    if (!indexes.dotvar_list) indexes.dotvar_list.emplace(indexes.dotvar_list_text);
    std::string needle;
    needle.reserve(dotvar.size() + 2);
    needle += '#';
    needle += dotvar;
    needle += '#';
    return indexes.dotvar_list->contains(needle);
}

bool is_dependency_available(const ScannedVars& orig_vars, std::string_view expression) {
    SearchIndexes& indexes = search_indexes(orig_vars);
    const std::string& text = orig_vars.var_list_concatenated;
    if (!indexes.var_list_source.is(text)) {
        indexes.var_list_source = {};
        indexes.var_list.reset();
        indexes.var_list_runs.reset();
        indexes.plain_searches = 0;
        indexes.var_list_text = text;
        indexes.var_list_runs.emplace(indexes.var_list_text);
        indexes.var_list_source = {text.data(), text.size()};
    }
    switch (indexes.var_list_runs->find(expression)) {
        case RunPositions::Answer::present:
            return true;
        case RunPositions::Answer::absent:
            return false;
        case RunPositions::Answer::unknown:
            break;
    }
    if (!indexes.var_list) {
        if (indexes.plain_searches < kPlainSearchesBeforeIndex) {
            ++indexes.plain_searches;
            return indexes.var_list_text.find(expression) != std::string::npos;
        }
        indexes.var_list.emplace(indexes.var_list_text);
    }
    return indexes.var_list->contains(expression);
}

std::vector<std::string> find_files_eding_with(const std::string& folder_path, std::string_view ending,
                                               const std::vector<std::string>& valid_beginnings,
                                               std::string_view valid_ending) {
    std::vector<std::string> collected;
    collect_files_ending_with(platform::make_absolute(folder_path), ending, collected);
    if (valid_beginnings.empty()) return collected;

    const std::unordered_set<std::string> beginnings(valid_beginnings.begin(), valid_beginnings.end());
    const std::size_t ending_size = platform::utf8::code_point_count(ending);
    const std::size_t valid_ending_size = platform::utf8::code_point_count(valid_ending);
    const std::size_t cut = ending_size > valid_ending_size ? ending_size - valid_ending_size : 0;
    std::vector<std::string> kept;
    for (auto& path : collected) {
        if (beginnings.count(std::string(platform::utf8::drop_last_code_points(path, cut)))) {
            kept.push_back(std::move(path));
        }
    }
    return kept;
}

}  // namespace package_catalogue
