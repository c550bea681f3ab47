// The catalogue of the main installation's packages, scanned once per run.
//
// One text holds every var_relpath: var_list_concatenated itself, "#", the
// relpaths joined by "#", "#". The other members answer from positions into
// it (a file name is the end of its relpath, a package name the start of its
// file name) and from open-addressed tables of such positions; a full path is
// made when it is asked for. Each member answers what the list or map of its
// name holds, in the same order; copies of the record share one store, which
// nothing changes after the scan.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package_catalogue/var_names.hpp"
#include "run_frame/records.hpp"

namespace package_catalogue {

class CatalogueStore;

// What each member of the record reads: the record's store, or none in a
// record made empty, whose members are all empty.
class CatalogueView {
public:
    CatalogueView() = default;
    explicit CatalogueView(const CatalogueStore* store) : store_(store) {}

protected:
    const CatalogueStore* store_ = nullptr;
};

// Walks a list or map of the record by position; each entry is made as it is
// read.
template <typename Owner, typename Value>
class PositionIterator {
public:
    using value_type = Value;
    using reference = Value;
    using pointer = void;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::input_iterator_tag;

    PositionIterator() = default;
    PositionIterator(const Owner* owner, std::size_t position) : owner_(owner), position_(position) {}
    Value operator*() const { return owner_->entry(position_); }
    PositionIterator& operator++() {
        ++position_;
        return *this;
    }
    PositionIterator operator++(int) {
        PositionIterator old = *this;
        ++position_;
        return old;
    }
    bool operator==(const PositionIterator& other) const { return position_ == other.position_; }

private:
    const Owner* owner_ = nullptr;
    std::size_t position_ = 0;
};

// The members share this shape: size(), empty(), entry(position), and
// iteration in their order.
template <typename Self, typename Value>
class CatalogueSequence : public CatalogueView {
public:
    using CatalogueView::CatalogueView;
    using value_type = Value;
    using const_iterator = PositionIterator<Self, Value>;

    bool empty() const { return self().size() == 0; }
    const_iterator begin() const { return const_iterator(&self(), 0); }
    const_iterator end() const { return const_iterator(&self(), self().size()); }

private:
    const Self& self() const { return static_cast<const Self&>(*this); }
};

// Every var_relpath, in scan order.
class VarList : public CatalogueSequence<VarList, std::string_view> {
public:
    using CatalogueSequence::CatalogueSequence;
    std::size_t size() const;
    std::string_view entry(std::size_t position) const;
    std::string_view operator[](std::size_t position) const { return entry(position); }
    std::string_view front() const { return entry(0); }
    std::string_view back() const { return entry(size() - 1); }
};

// The var_path of every var file found, in scan order, each made as it is read.
class VarPathList : public CatalogueSequence<VarPathList, std::string> {
public:
    using CatalogueSequence::CatalogueSequence;
    std::size_t size() const;
    std::string entry(std::size_t position) const;
    std::string operator[](std::size_t position) const { return entry(position); }
};

// var_relpath -> var_path, in scan order; the path is made when asked for.
class VarToPathMap : public CatalogueSequence<VarToPathMap, std::pair<std::string_view, std::string>> {
public:
    using CatalogueSequence::CatalogueSequence;
    std::size_t size() const;
    std::pair<std::string_view, std::string> entry(std::size_t position) const;
    std::optional<std::string> find(std::string_view var_relpath) const;
    bool contains(std::string_view var_relpath) const;
    // Where var_relpath is (the first place of a repeated one): find gives
    // the path of entry(position).
    std::optional<std::size_t> position(std::string_view var_relpath) const;
};

// dotvar -> var_relpath: each file name once, at its first place in scan
// order, with the relpath of its last occurrence.
class DotvarToRelpathMap : public CatalogueSequence<DotvarToRelpathMap, std::pair<std::string_view, std::string_view>> {
public:
    using CatalogueSequence::CatalogueSequence;
    std::size_t size() const;
    std::pair<std::string_view, std::string_view> entry(std::size_t position) const;
    std::optional<std::string_view> find(std::string_view dotvar) const;
    bool contains(std::string_view dotvar) const { return find(dotvar).has_value(); }
};

// var_relpath -> dotvar, one entry per var file (in scan order here): the
// file name is read off the relpath.
class RelpathToDotvarMap : public CatalogueSequence<RelpathToDotvarMap, std::pair<std::string_view, std::string_view>> {
public:
    using CatalogueSequence::CatalogueSequence;
    std::size_t size() const;
    std::pair<std::string_view, std::string_view> entry(std::size_t position) const;
    std::optional<std::string_view> find(std::string_view var_relpath) const;
    bool contains(std::string_view var_relpath) const { return find(var_relpath).has_value(); }
};

// The keys of dotvar_to_relpath_map, in its order.
class DotvarList : public CatalogueSequence<DotvarList, std::string_view> {
public:
    using CatalogueSequence::CatalogueSequence;
    std::size_t size() const;
    std::string_view entry(std::size_t position) const;
    std::string_view operator[](std::size_t position) const { return entry(position); }
};

// "#", the entries of dotvar_list joined by "#", "#": made on the first call,
// since only the exact test of a name that holds "#" needs it.
class DotvarListConcatenated : public CatalogueView {
public:
    using CatalogueView::CatalogueView;
    std::string_view operator()() const;
};

// varname -> the greatest var version of its file names, keys in order of
// first occurrence.
class VarnameLatest : public CatalogueSequence<VarnameLatest, std::pair<std::string_view, VarVersion>> {
public:
    using CatalogueSequence::CatalogueSequence;
    std::size_t size() const;
    std::pair<std::string_view, VarVersion> entry(std::size_t position) const;
    std::optional<VarVersion> find(std::string_view varname) const;
    bool contains(std::string_view varname) const;
};

struct ScannedVars {
    VarPathList var_path_list;
    VarToPathMap var_to_path_map;
    VarList var_list;
    std::string_view var_list_concatenated;  // "#a#b#", the text every member points into
    DotvarToRelpathMap dotvar_to_relpath_map;
    RelpathToDotvarMap relpath_to_dotvar_map;
    DotvarList dotvar_list;
    DotvarListConcatenated dotvar_list_concatenated;
    VarnameLatest varname_latest;

    // What the members read, shared by copies: the joined text, the tables of
    // positions into it and the index behind its searches.
    std::shared_ptr<const CatalogueStore> store;
};

// Scans config.addon_packages_path for *.var files. Errors rise to the caller;
// a folder that cannot be listed contributes nothing, and so does the root
// unless `root_must_be_listable` (then its error rises: what a listing of it
// made before the scan would have done, without the second listing).
ScannedVars find_var_paths(const run_frame::Config& config, bool root_must_be_listable = false);

// The catalogue of these var_relpath entries (scan order) below
// `addon_packages_path`: the second half of find_var_paths, after the search.
ScannedVars catalogue_from_relpaths(const std::string& addon_packages_path,
                                    const std::vector<std::string>& var_relpaths);

// Whether "#" + dotvar + "#" occurs in dotvar_list_concatenated.
bool is_exact_file_name(const ScannedVars& orig_vars, std::string_view dotvar);
// Whether `expression` occurs anywhere in var_list_concatenated.
bool is_dependency_available(const ScannedVars& orig_vars, std::string_view expression);
// Makes the index behind is_dependency_available now, on a thread of a
// caller that will ask soon: its first question then need not wait for it.
void prepare_dependency_search(const ScannedVars& orig_vars);
// Both answer exactly as a plain search in the joined text would: the first
// from the file names' table where it can, else from an index of that text;
// the second from the catalogue's index of its own text, made at the first
// question.

// Absolute paths of the files below `folder_path` (top-down, folder by folder,
// links to folders not entered) whose names end with `ending`. With
// `valid_beginnings`, only the paths that, less their last
// (size of `ending` - size of `valid_ending`) characters, equal one of them.
std::vector<std::string> find_files_eding_with(const std::string& folder_path, std::string_view ending = ".json",
                                               const std::vector<std::string>& valid_beginnings = {},
                                               std::string_view valid_ending = "");

}  // namespace package_catalogue
