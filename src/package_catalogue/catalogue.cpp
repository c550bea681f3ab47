#include "package_catalogue/catalogue.hpp"

#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "package_catalogue/catalogue_store.hpp"
#include "package_catalogue/search_index.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/walk.hpp"

namespace package_catalogue {

namespace {

constexpr std::string_view kVarSuffix = ".var";
// Below this many packages threads for the tables cost more than they save.
constexpr std::size_t kTablesOnThreads = 16384;

// A file name "<package name>.<version>.var" whose version is at most 18
// ASCII digits, as nearly all are: its package name (into `name`) and the
// version's value, which the split gives too, without making a VarVersion.
// Nothing for any other name, which the split then takes.
std::optional<long long> plain_version(std::string_view file_name, std::string_view& name) {
    if (!file_name.ends_with(kVarSuffix)) return std::nullopt;
    const std::string_view name_and_version = file_name.substr(0, file_name.size() - kVarSuffix.size());
    const std::size_t dot = name_and_version.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view digits = name_and_version.substr(dot + 1);
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    long long value = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') return std::nullopt;
        value = value * 10 + (digit - '0');
    }
    name = name_and_version.substr(0, dot);
    return value;
}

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

// A relpath given twice (never by the search, which lists each file once)
// stays in var_path_list as often as it came, and once, at its first place,
// everywhere else: the text is made again with each relpath once.
void drop_repeated_relpaths(CatalogueStore& s) {
    PositionTable seen;
    seen.reserve(s.count());
    const auto key_at = [&s](std::uint32_t i) { return s.relpath(i); };
    std::vector<std::uint32_t> unique(s.count());
    bool repeated = false;
    for (std::uint32_t i = 0; i < s.count(); ++i) {
        const std::string_view key = s.relpath(i);
        const std::uint32_t first = seen.find_or_add(key, hash_of(key), i, key_at);
        repeated = repeated || first != kNoPosition;
        unique[i] = first == kNoPosition ? i : first;
    }
    if (!repeated) return;

    std::string text(1, '#');
    std::vector<std::uint32_t> starts;
    for (std::uint32_t i = 0; i < s.count(); ++i) {
        if (unique[i] != i) {
            unique[i] = unique[unique[i]];
            continue;
        }
        const std::string_view key = s.relpath(i);
        unique[i] = static_cast<std::uint32_t>(starts.size());
        starts.push_back(static_cast<std::uint32_t>(text.size()));
        text += key;
        text += '#';
    }
    starts.push_back(static_cast<std::uint32_t>(text.size()));
    s.text = std::move(text);
    s.starts = std::move(starts);
    s.path_relpaths = std::move(unique);
}

// Fills a store with relpaths written straight into its joined text, then
// hands it to the record.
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

    // With `validate`, the tables are made at once, so that a relpath that
    // is no package file's fails here; the search gives none such, and its
    // catalogue makes them at the first question that needs them.
    ScannedVars finish(bool validate) {
        CatalogueStore& s = *store_;
        if (s.starts.empty()) s.text += '#';
        s.starts.push_back(text_position(s.text.size()));
        if (validate) {
            drop_repeated_relpaths(s);
            s.tables();
        }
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
    VarSearch(const std::string& root, bool root_must_be_listable, CatalogueBuilder& catalogue)
        : root_(root), root_must_be_listable_(root_must_be_listable), catalogue_(catalogue) {}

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
    // A folder that cannot be listed holds nothing; but for a root that must
    // be listable, whose error rises.
    void unlistable(const std::string& path, const platform::FsError& error) override {
        if (root_must_be_listable_ && path == root_) throw error;
    }
    void loop(const std::string&) override {}

private:
    const std::string& root_;
    bool root_must_be_listable_;
    CatalogueBuilder& catalogue_;
    std::string folder_;
};

}  // namespace

CatalogueTables::CatalogueTables(const CatalogueStore& s) : store(s) {
    // The three tables need nothing of each other: for a large catalogue
    // the relpaths' and the package names' are made on threads of their own
    // meanwhile. The error that rises is still the first one made one after
    // the other: relpaths, file names, package names.
    std::exception_ptr errors[3];
    std::optional<std::thread> threads[3];
    const auto made = [this, &errors](int table) {
        try {
            if (table == 0) index_relpaths();
            if (table == 1) index_dotvars();
            if (table == 2) index_varnames();
        } catch (...) {
            errors[table] = std::current_exception();
        }
    };
    if (store.count() >= kTablesOnThreads) {
        for (const int table : {0, 2}) {
            try {
                threads[table].emplace(made, table);
            } catch (const std::system_error&) {
                // No thread to be had: made here, in turn.
            }
        }
    }
    for (int table = 0; table < 3; ++table) {
        if (!threads[table]) made(table);
    }
    for (std::optional<std::thread>& thread : threads) {
        if (thread) thread->join();
    }
    for (const std::exception_ptr& error : errors) {
        if (error) std::rethrow_exception(error);
    }
}

void CatalogueTables::index_relpaths() {
    const std::size_t n = store.count();
    relpath_table.reserve(n);
    const auto key_at = [this](std::uint32_t i) { return store.relpath(i); };
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::string_view key = store.relpath(i);
        relpath_table.find_or_add(key, hash_of(key), i, key_at);
    }
}

// Each file name once, at its first place, with the relpath of its last
// occurrence.
void CatalogueTables::index_dotvars() {
    const std::size_t n = store.count();
    dotvars.reserve(n);
    dotvar_table.reserve(n);
    const auto key_at = [this](std::uint32_t d) { return dotvar(d); };
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::string_view relpath = store.relpath(i);
        const std::size_t start = name_start(relpath);
        const std::string_view name = relpath.substr(start);
        const auto next = static_cast<std::uint32_t>(dotvars.size());
        const std::uint32_t found = dotvar_table.find_or_add(name, hash_of(name), next, key_at);
        if (found == kNoPosition) {
            dotvars.push_back({store.starts[i] + static_cast<std::uint32_t>(start), i, i});
        } else {
            dotvars[found].last = i;
        }
        if (!dotvar_holds_hash && name.find('#') != std::string_view::npos) dotvar_holds_hash = true;
    }
}

void CatalogueTables::set_version(std::uint32_t v, VarVersion&& version) {
    Varname& entry = varnames[v];
    if (const std::optional<long long> value = version.to_integer()) {
        entry.big = 0;
        entry.version = *value;
        return;
    }
    entry.big = 1;
    entry.version = static_cast<long long>(big_versions.size());
    big_versions.push_back(std::move(version));
}

// The newest version of each package name, names in order of first
// occurrence among the file names. A file name that is no package file's
// fails the whole catalogue, as the split does. Made from the relpaths, not
// from the file names' table, so that the two are made side by side: a file
// name met again (in another folder) changes nothing, and the first file
// name to fail is the same.
void CatalogueTables::index_varnames() {
    const std::size_t n = store.count();
    const auto key_at = [this](std::uint32_t v) { return varname(v); };
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::string_view relpath = store.relpath(i);
        const std::size_t start = name_start(relpath);
        const std::string_view file_name = relpath.substr(start);
        std::string_view name;  // a prefix of the file name
        const std::optional<long long> plain = plain_version(file_name, name);
        VarPartViews parts;
        if (!plain) {
            parts = get_part_views_from_var_str(file_name);
            name = parts.varname;
        }
        if (name.size() >= (1U << 31)) throw std::length_error("A package name exceeds 2 GiB");
        const auto next = static_cast<std::uint32_t>(varnames.size());
        const std::uint32_t found = varname_table.find_or_add(name, hash_of(name), next, key_at);
        if (found == kNoPosition) {
            varnames.push_back({store.starts[i] + static_cast<std::uint32_t>(start),
                                static_cast<std::uint32_t>(name.size()), 0, plain.value_or(0)});
            if (!plain) set_version(next, std::move(parts.version));
            continue;
        }
        Varname& entry = varnames[found];
        if (plain && !entry.big) {
            if (*plain > entry.version) entry.version = *plain;
            continue;
        }
        VarVersion parsed = plain ? VarVersion(*plain) : std::move(parts.version);
        const std::optional<long long> value = entry.big ? std::nullopt : parsed.to_integer();
        if (value ? *value > entry.version : parsed > version(found)) set_version(found, std::move(parsed));
    }
}

std::string CatalogueStore::var_path(std::size_t i) const { return platform::join(addon_packages_path, relpath(i)); }

const CatalogueTables& CatalogueStore::tables() const { return tables_.get(*this); }

CatalogueStore::JoinedDotvars::JoinedDotvars(const CatalogueTables& t) {
    std::size_t size = 2;
    for (std::size_t d = 0; d < t.dotvars.size(); ++d) size += t.dotvar(d).size() + 1;
    text.reserve(size);
    text += '#';
    for (std::size_t d = 0; d < t.dotvars.size(); ++d) {
        text += t.dotvar(d);
        text += '#';
    }
    if (t.dotvars.empty()) text += '#';
}

std::string_view CatalogueStore::dotvar_text() const { return dotvar_text_.get(tables()).text; }

const SearchIndex& CatalogueStore::dotvar_index() const { return dotvar_index_.get(dotvar_text()); }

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
    const std::uint32_t i = store_ ? store_->tables().find_relpath(var_relpath) : kNoPosition;
    if (i == kNoPosition) return std::nullopt;
    return store_->var_path(i);
}
std::optional<std::size_t> VarToPathMap::position(std::string_view var_relpath) const {
    const std::uint32_t i = store_ ? store_->tables().find_relpath(var_relpath) : kNoPosition;
    if (i == kNoPosition) return std::nullopt;
    return i;
}
bool VarToPathMap::contains(std::string_view var_relpath) const {
    return store_ && store_->tables().find_relpath(var_relpath) != kNoPosition;
}

std::size_t DotvarToRelpathMap::size() const { return store_ ? store_->tables().dotvars.size() : 0; }
std::pair<std::string_view, std::string_view> DotvarToRelpathMap::entry(std::size_t position) const {
    const CatalogueTables& t = store_->tables();
    return {t.dotvar(position), store_->relpath(t.dotvars[position].last)};
}
std::optional<std::string_view> DotvarToRelpathMap::find(std::string_view dotvar) const {
    if (!store_) return std::nullopt;
    const CatalogueTables& t = store_->tables();
    const std::uint32_t d = t.find_dotvar(dotvar);
    if (d == kNoPosition) return std::nullopt;
    return store_->relpath(t.dotvars[d].last);
}

std::size_t RelpathToDotvarMap::size() const { return store_ ? store_->count() : 0; }
std::pair<std::string_view, std::string_view> RelpathToDotvarMap::entry(std::size_t position) const {
    const std::string_view relpath = store_->relpath(position);
    return {relpath, relpath.substr(name_start(relpath))};
}
std::optional<std::string_view> RelpathToDotvarMap::find(std::string_view var_relpath) const {
    const std::uint32_t i = store_ ? store_->tables().find_relpath(var_relpath) : kNoPosition;
    if (i == kNoPosition) return std::nullopt;
    const std::string_view relpath = store_->relpath(i);
    return relpath.substr(name_start(relpath));
}

std::size_t DotvarList::size() const { return store_ ? store_->tables().dotvars.size() : 0; }
std::string_view DotvarList::entry(std::size_t position) const { return store_->tables().dotvar(position); }

std::string_view DotvarListConcatenated::operator()() const {
    return store_ ? store_->dotvar_text() : std::string_view();
}

std::size_t VarnameLatest::size() const { return store_ ? store_->tables().varnames.size() : 0; }
std::pair<std::string_view, VarVersion> VarnameLatest::entry(std::size_t position) const {
    const CatalogueTables& t = store_->tables();
    return {t.varname(position), t.version(position)};
}
std::optional<VarVersion> VarnameLatest::find(std::string_view varname) const {
    if (!store_) return std::nullopt;
    const CatalogueTables& t = store_->tables();
    const std::uint32_t v = t.find_varname(varname);
    if (v == kNoPosition) return std::nullopt;
    return t.version(v);
}
bool VarnameLatest::contains(std::string_view varname) const {
    return store_ && store_->tables().find_varname(varname) != kNoPosition;
}

ScannedVars find_var_paths(const run_frame::Config& config, bool root_must_be_listable) {
    CatalogueBuilder catalogue(config.addon_packages_path);
    VarSearch search(config.addon_packages_path, root_must_be_listable, catalogue);
    platform::WalkOptions options{platform::LinkPolicy::follow, false};
    options.threads = config.worker_threads;
    platform::walk(config.addon_packages_path, options, search);
    return catalogue.finish(false);
}

ScannedVars catalogue_from_relpaths(const std::string& root, const std::vector<std::string>& relpaths) {
    CatalogueBuilder catalogue(root);
    for (const auto& relpath : relpaths) catalogue.add({}, relpath);
    return catalogue.finish(true);
}

bool is_exact_file_name(const ScannedVars& orig_vars, std::string_view dotvar) {
    const CatalogueStore* store = orig_vars.store.get();
    if (!store) return false;
    // With no "#" in the name nor in any file name, the fields between
    // neighbouring "#" of the joined text are exactly the file names, none of
    // them empty.
    const CatalogueTables& tables = store->tables();
    if (!tables.dotvar_holds_hash && dotvar.find('#') == std::string_view::npos) {
        return dotvar.empty() ? tables.dotvars.empty() : tables.find_dotvar(dotvar) != kNoPosition;
    }
    return store->dotvar_index().contains_between_hashes(dotvar);
}

bool is_dependency_available(const ScannedVars& orig_vars, std::string_view expression) {
    const CatalogueStore* store = orig_vars.store.get();
    if (!store) return orig_vars.var_list_concatenated.find(expression) != std::string_view::npos;
    return store->text_index->contains(expression);
}

void prepare_dependency_search(const ScannedVars& orig_vars) {
    if (const CatalogueStore* store = orig_vars.store.get()) store->text_index->prepare();
}

}  // namespace package_catalogue
