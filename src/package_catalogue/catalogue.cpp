#include "package_catalogue/catalogue.hpp"

#include <stdexcept>
#include <utility>

#include "package_catalogue/catalogue_store.hpp"
#include "package_catalogue/search_index.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/walk.hpp"

namespace package_catalogue {

namespace {

constexpr std::string_view kVarSuffix = ".var";

// Positions into the joined text are 32 bits wide.
std::uint32_t text_position(std::size_t at) {
    if (at >= kNoPosition) throw std::length_error("The package catalogue's text exceeds 4 GiB");
    return static_cast<std::uint32_t>(at);
}

// Where the file name of a relpath starts (0 without a slash of either kind).
std::size_t name_start(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (path[i - 1] == '/' || path[i - 1] == '\\') return i;
    }
    return 0;
}

// Each relpath once. A relpath given twice (never by the search, which lists
// each file once) stays in var_path_list as often as it came, and once, at its
// first place, everywhere else.
void index_relpaths(CatalogueStore& s) {
    const auto key_at = [&s](std::uint32_t i) { return s.relpath(i); };
    const auto index = [&] {
        s.relpath_table.reserve(s.count());
        bool repeated = false;
        for (std::uint32_t i = 0; i < s.count(); ++i) {
            const std::string_view key = s.relpath(i);
            if (s.relpath_table.find_or_add(key, hash_of(key), i, key_at) != kNoPosition) repeated = true;
        }
        return repeated;
    };
    if (!index()) return;

    std::vector<std::uint32_t> unique(s.count());
    std::string text = "#";
    std::vector<std::uint32_t> starts;
    for (std::uint32_t i = 0; i < s.count(); ++i) {
        const std::string_view key = s.relpath(i);
        const std::uint32_t first = s.find_relpath(key);
        if (first != i) {
            unique[i] = unique[first];
            continue;
        }
        unique[i] = static_cast<std::uint32_t>(starts.size());
        starts.push_back(static_cast<std::uint32_t>(text.size()));
        text += key;
        text += '#';
    }
    starts.push_back(static_cast<std::uint32_t>(text.size()));
    s.text = std::move(text);
    s.starts = std::move(starts);
    s.path_relpaths = std::move(unique);
    index();
}

// Each file name once, at its first place, with the relpath of its last
// occurrence.
void index_dotvars(CatalogueStore& s) {
    const std::size_t n = s.count();
    s.dotvars.reserve(n);
    s.dotvar_table.reserve(n);
    const auto key_at = [&s](std::uint32_t d) { return s.dotvar(d); };
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::string_view relpath = s.relpath(i);
        const std::size_t start = name_start(relpath);
        const std::string_view dotvar = relpath.substr(start);
        const auto next = static_cast<std::uint32_t>(s.dotvars.size());
        const std::uint32_t found = s.dotvar_table.find_or_add(dotvar, hash_of(dotvar), next, key_at);
        if (found == kNoPosition) {
            s.dotvars.push_back({s.starts[i] + static_cast<std::uint32_t>(start), i, i});
        } else {
            s.dotvars[found].last = i;
        }
        if (!s.dotvar_holds_hash && dotvar.find('#') != std::string_view::npos) s.dotvar_holds_hash = true;
    }
}

void set_version(CatalogueStore& s, std::uint32_t v, VarVersion&& version) {
    CatalogueStore::Varname& entry = s.varnames[v];
    if (const std::optional<long long> value = version.to_integer()) {
        entry.big = 0;
        entry.version = *value;
        return;
    }
    entry.big = 1;
    entry.version = static_cast<long long>(s.big_versions.size());
    s.big_versions.push_back(std::move(version));
}

// The newest version of each package name, names in order of first
// occurrence among the file names. A file name that is no package name fails
// the whole scan, as the split does.
void index_varnames(CatalogueStore& s) {
    const std::size_t n = s.dotvars.size();
    s.varname_table.reserve(n);
    const auto key_at = [&s](std::uint32_t v) { return s.varname(v); };
    for (std::uint32_t d = 0; d < n; ++d) {
        VarPartViews parts = get_part_views_from_var_str(s.dotvar(d));
        const std::string_view name = parts.varname;  // a prefix of the file name
        if (name.size() >= (1U << 31)) throw std::length_error("A package name exceeds 2 GiB");
        const auto next = static_cast<std::uint32_t>(s.varnames.size());
        const std::uint32_t found = s.varname_table.find_or_add(name, hash_of(name), next, key_at);
        if (found == kNoPosition) {
            s.varnames.push_back({s.dotvars[d].start, static_cast<std::uint32_t>(name.size()), 0, 0});
            set_version(s, next, std::move(parts.version));
            continue;
        }
        const CatalogueStore::Varname& entry = s.varnames[found];
        const std::optional<long long> value = entry.big ? std::nullopt : parts.version.to_integer();
        if (value ? *value > entry.version : parts.version > s.version(found)) {
            set_version(s, found, std::move(parts.version));
        }
    }
}

// Fills a store with relpaths written straight into its joined text, then
// indexes them.
class CatalogueBuilder {
public:
    explicit CatalogueBuilder(const std::string& addon_packages_path) : store_(std::make_shared<CatalogueStore>()) {
        store_->addon_packages_path = addon_packages_path;
        store_->text.push_back('#');
    }

    // One var_relpath: `folder` (empty, or a path ending in a separator), then `name`.
    void add(std::string_view folder, std::string_view name) {
        CatalogueStore& s = *store_;
        s.starts.push_back(text_position(s.text.size()));
        s.text += folder;
        s.text += name;
        s.text += '#';
    }

    ScannedVars finish() {
        CatalogueStore& s = *store_;
        if (s.starts.empty()) s.text += '#';
        s.starts.push_back(text_position(s.text.size()));
        index_relpaths(s);
        index_dotvars(s);
        index_varnames(s);
        s.text_index.emplace(s.text);

        const CatalogueStore* store = store_.get();
        ScannedVars vars;
        vars.var_path_list = VarPathList(store);
        vars.var_to_path_map = VarToPathMap(store);
        vars.var_list = VarList(store);
        vars.var_list_concatenated = s.text;
        vars.dotvar_to_relpath_map = DotvarToRelpathMap(store);
        vars.relpath_to_dotvar_map = RelpathToDotvarMap(store);
        vars.dotvar_list = DotvarList(store);
        vars.dotvar_list_concatenated = DotvarListConcatenated(store);
        vars.varname_latest = VarnameLatest(store);
        vars.store = std::move(store_);
        return vars;
    }

private:
    std::shared_ptr<CatalogueStore> store_;
};

// The recursive *.var search. A folder lists its own var files first, then
// each sub-folder's whole subtree in listing order; nothing is sorted. Links
// count as what they lead to; a folder link back to a folder above it would
// repeat the walk under ever longer paths and is not entered again, and a
// folder that cannot be listed contributes nothing.
class VarSearch final : public platform::WalkVisitor {
public:
    VarSearch(const std::string& root, CatalogueBuilder& catalogue) : root_(root), catalogue_(catalogue) {}

    std::vector<std::size_t> visit(platform::WalkFolder& folder,
                                   const std::vector<platform::WalkEntry>& entries) override {
        // The folder's path below the root, and a separator.
        folder_.clear();
        if (folder.path().size() != root_.size()) {
            folder_.append(folder.path(), root_.size() + 1);
            folder_ += platform::sep;
        }
        std::vector<std::size_t> sub_folders;
        for (const auto& entry : entries) {
            const std::string_view name = entry.name;
            if (name.empty() || name.front() == '.') continue;
            // Letter case counts: A.B.1.VAR is no package on any platform.
            if (name.ends_with(kVarSuffix) && entry.kind == platform::WalkEntry::Kind::file) {
                catalogue_.add(folder_, name);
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
    CatalogueBuilder& catalogue_;
    std::string folder_;
};

}  // namespace

std::string CatalogueStore::var_path(std::size_t i) const { return platform::join(addon_packages_path, relpath(i)); }

std::string_view CatalogueStore::dotvar_text() const {
    std::call_once(dotvar_text_made_, [this] {
        std::size_t size = 2;
        for (std::size_t d = 0; d < dotvars.size(); ++d) size += dotvar(d).size() + 1;
        dotvar_text_.reserve(size);
        dotvar_text_ += '#';
        for (std::size_t d = 0; d < dotvars.size(); ++d) {
            dotvar_text_ += dotvar(d);
            dotvar_text_ += '#';
        }
        if (dotvars.empty()) dotvar_text_ += '#';
    });
    return dotvar_text_;
}

const SearchIndex& CatalogueStore::dotvar_index() const {
    std::call_once(dotvar_index_made_, [this] { dotvar_index_.emplace(dotvar_text()); });
    return *dotvar_index_;
}

std::size_t VarList::size() const { return store_ ? store_->count() : 0; }
std::string_view VarList::entry(std::size_t position) const { return store_->relpath(position); }

std::size_t VarPathList::size() const {
    if (!store_) return 0;
    return store_->path_relpaths.empty() ? store_->count() : store_->path_relpaths.size();
}
std::string VarPathList::entry(std::size_t position) const {
    return store_->var_path(store_->path_relpaths.empty() ? position : store_->path_relpaths[position]);
}

std::size_t VarToPathMap::size() const { return store_ ? store_->count() : 0; }
std::pair<std::string_view, std::string> VarToPathMap::entry(std::size_t position) const {
    return {store_->relpath(position), store_->var_path(position)};
}
std::optional<std::string> VarToPathMap::find(std::string_view var_relpath) const {
    const std::uint32_t i = store_ ? store_->find_relpath(var_relpath) : kNoPosition;
    if (i == kNoPosition) return std::nullopt;
    return store_->var_path(i);
}
bool VarToPathMap::contains(std::string_view var_relpath) const {
    return store_ && store_->find_relpath(var_relpath) != kNoPosition;
}

std::size_t DotvarToRelpathMap::size() const { return store_ ? store_->dotvars.size() : 0; }
std::pair<std::string_view, std::string_view> DotvarToRelpathMap::entry(std::size_t position) const {
    return {store_->dotvar(position), store_->relpath(store_->dotvars[position].last)};
}
std::optional<std::string_view> DotvarToRelpathMap::find(std::string_view dotvar) const {
    const std::uint32_t d = store_ ? store_->find_dotvar(dotvar) : kNoPosition;
    if (d == kNoPosition) return std::nullopt;
    return store_->relpath(store_->dotvars[d].last);
}

std::size_t RelpathToDotvarMap::size() const { return store_ ? store_->count() : 0; }
std::pair<std::string_view, std::string_view> RelpathToDotvarMap::entry(std::size_t position) const {
    const std::string_view relpath = store_->relpath(position);
    return {relpath, relpath.substr(name_start(relpath))};
}
std::optional<std::string_view> RelpathToDotvarMap::find(std::string_view var_relpath) const {
    const std::uint32_t i = store_ ? store_->find_relpath(var_relpath) : kNoPosition;
    if (i == kNoPosition) return std::nullopt;
    const std::string_view relpath = store_->relpath(i);
    return relpath.substr(name_start(relpath));
}

std::size_t DotvarList::size() const { return store_ ? store_->dotvars.size() : 0; }
std::string_view DotvarList::entry(std::size_t position) const { return store_->dotvar(position); }

std::string_view DotvarListConcatenated::operator()() const { return store_ ? store_->dotvar_text() : std::string_view(); }

std::size_t VarnameLatest::size() const { return store_ ? store_->varnames.size() : 0; }
std::pair<std::string_view, VarVersion> VarnameLatest::entry(std::size_t position) const {
    return {store_->varname(position), store_->version(position)};
}
std::optional<VarVersion> VarnameLatest::find(std::string_view varname) const {
    const std::uint32_t v = store_ ? store_->find_varname(varname) : kNoPosition;
    if (v == kNoPosition) return std::nullopt;
    return store_->version(v);
}
bool VarnameLatest::contains(std::string_view varname) const {
    return store_ && store_->find_varname(varname) != kNoPosition;
}

ScannedVars find_var_paths(const run_frame::Config& config) {
    CatalogueBuilder catalogue(config.addon_packages_path);
    VarSearch search(config.addon_packages_path, catalogue);
    platform::walk(config.addon_packages_path, platform::WalkOptions{platform::LinkPolicy::follow, false}, search);
    return catalogue.finish();
}

ScannedVars catalogue_from_relpaths(const std::string& root, const std::vector<std::string>& relpaths) {
    CatalogueBuilder catalogue(root);
    for (const auto& relpath : relpaths) catalogue.add({}, relpath);
    return catalogue.finish();
}

bool is_exact_file_name(const ScannedVars& orig_vars, std::string_view dotvar) {
    const CatalogueStore* store = orig_vars.store.get();
    if (!store) return false;
    // With no "#" in the name nor in any file name, the fields between
    // neighbouring "#" of the joined text are exactly the file names, none of
    // them empty.
    if (!store->dotvar_holds_hash && dotvar.find('#') == std::string_view::npos) {
        return dotvar.empty() ? store->dotvars.empty() : store->find_dotvar(dotvar) != kNoPosition;
    }
    return store->dotvar_index().contains_between_hashes(dotvar);
}

bool is_dependency_available(const ScannedVars& orig_vars, std::string_view expression) {
    const CatalogueStore* store = orig_vars.store.get();
    if (!store) return orig_vars.var_list_concatenated.find(expression) != std::string_view::npos;
    return store->text_index->contains(expression);
}

}  // namespace package_catalogue
