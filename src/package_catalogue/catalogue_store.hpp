// What a catalogue record reads: one joined text of every var_relpath and
// tables of positions into it. Internal to the catalogue.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "package_catalogue/made_once.hpp"
#include "package_catalogue/search_index.hpp"
#include "package_catalogue/var_names.hpp"

namespace package_catalogue {

inline constexpr std::uint32_t kNoPosition = std::numeric_limits<std::uint32_t>::max();

// A hash of a key's bytes, eight at a time.
inline std::uint64_t hash_of(std::string_view key) {
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ key.size();
    const char* bytes = key.data();
    std::size_t left = key.size();
    for (; left >= 8; bytes += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ULL;
        hash ^= hash >> 31;
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, left);
        hash = (hash ^ word) * 0x94D049BB133111EBULL;
        hash ^= hash >> 29;
    }
    hash *= 0xBF58476D1CE4E5B9ULL;
    return hash ^ (hash >> 32);
}

// An open-addressed table of positions (entries of a list kept elsewhere),
// found by their keys: `key_at(position)` gives the key of a stored position.
// Each slot keeps 32 bits of its key's hash, so that a probe compares keys
// only where those match. At most three quarters full: it doubles beyond.
class PositionTable {
public:
    // Room for `count` keys before it grows.
    void reserve(std::size_t count) {
        std::size_t size = 16;
        int shift = 60;
        while (size * 3 < count * 4) {
            size *= 2;
            --shift;
        }
        slots_.assign(size, Slot{});
        shift_ = shift;
        used_ = 0;
    }

    // The position stored under `key`, or kNoPosition.
    template <typename KeyAt>
    std::uint32_t find(std::string_view key, const KeyAt& key_at) const {
        if (slots_.empty()) return kNoPosition;
        return slots_[probe(key, hash_of(key), key_at)].position;
    }

    // The position stored under `key` (hashed to `hash`); else `position`
    // is stored under it and kNoPosition returned.
    template <typename KeyAt>
    std::uint32_t find_or_add(std::string_view key, std::uint64_t hash, std::uint32_t position, const KeyAt& key_at) {
        if ((used_ + 1) * 4 > slots_.size() * 3) grow(key_at);
        Slot& slot = slots_[probe(key, hash, key_at)];
        if (slot.position != kNoPosition) return slot.position;
        ++used_;
        slot = Slot{static_cast<std::uint32_t>(hash), position};
        return kNoPosition;
    }

private:
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t position = kNoPosition;
    };

    // The slot that holds `key`, or the empty one where it goes.
    template <typename KeyAt>
    std::size_t probe(std::string_view key, std::uint64_t hash, const KeyAt& key_at) const {
        const std::size_t mask = slots_.size() - 1;
        const auto tag = static_cast<std::uint32_t>(hash);
        for (std::size_t i = static_cast<std::size_t>(hash >> shift_);; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.position == kNoPosition || (slot.tag == tag && key_at(slot.position) == key)) return i;
        }
    }

    template <typename KeyAt>
    void grow(const KeyAt& key_at) {
        std::vector<Slot> old;
        old.swap(slots_);
        reserve(old.size());  // twice the keys that fill three quarters of it
        for (const Slot& slot : old) {
            if (slot.position == kNoPosition) continue;
            const std::uint64_t hash = hash_of(key_at(slot.position));
            const std::size_t mask = slots_.size() - 1;
            std::size_t i = static_cast<std::size_t>(hash >> shift_);
            while (slots_[i].position != kNoPosition) i = (i + 1) & mask;
            slots_[i] = slot;
            ++used_;
        }
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    int shift_ = 60;
};

class CatalogueStore;

// The tables of a catalogue: each relpath, file name and package name as a
// position, found by its text. Made from the store's text at the first
// question that needs them, so that the scan itself only writes the text.
class CatalogueTables {
public:
    // A file name: where its first occurrence starts in the text, and the
    // relpaths of its first and last occurrences.
    struct Dotvar {
        std::uint32_t start;
        std::uint32_t first;
        std::uint32_t last;
    };
    // A package name: a prefix of the file name that starts at `start`, and
    // its newest version, held here when a long long holds it and otherwise
    // in big_versions at `version`.
    struct Varname {
        std::uint32_t start;
        std::uint32_t size : 31;
        std::uint32_t big : 1;
        long long version;
    };

    // Fails as the split of a package file name does, for a relpath that
    // does not end in ".var".
    explicit CatalogueTables(const CatalogueStore& store);

    std::string_view dotvar(std::size_t d) const;
    std::string_view varname(std::size_t v) const;
    VarVersion version(std::size_t v) const {
        const Varname& entry = varnames[v];
        return entry.big ? big_versions[static_cast<std::size_t>(entry.version)] : VarVersion(entry.version);
    }
    std::uint32_t find_relpath(std::string_view key) const;
    std::uint32_t find_dotvar(std::string_view key) const {
        return dotvar_table.find(key, [this](std::uint32_t d) { return dotvar(d); });
    }
    std::uint32_t find_varname(std::string_view key) const {
        return varname_table.find(key, [this](std::uint32_t v) { return varname(v); });
    }

    // Each table on cache lines of its own: they are made side by side.
    const CatalogueStore& store;
    alignas(64) PositionTable relpath_table;  // relpath -> its position
    alignas(64) std::vector<Dotvar> dotvars;  // in order of first occurrence
    PositionTable dotvar_table;               // file name -> its position in dotvars
    bool dotvar_holds_hash = false;
    alignas(64) std::vector<Varname> varnames;  // in order of first occurrence
    std::vector<VarVersion> big_versions;
    PositionTable varname_table;  // package name -> its position in varnames

private:
    void index_relpaths();
    void index_dotvars();
    void index_varnames();
    void set_version(std::uint32_t v, VarVersion&& version);
};

class CatalogueStore {
public:
    std::string addon_packages_path;
    // "#a#b#": relpath i is text[starts[i], starts[i + 1] - 1); starts ends
    // with the text's size.
    std::string text;
    std::vector<std::uint32_t> starts;
    // Which relpath each var_path of the scan names, only when the scan gave
    // one relpath twice (the list keeps both, the maps one).
    std::vector<std::uint32_t> path_relpaths;
    std::optional<SearchIndex> text_index;  // of `text`, which it makes at its first question

    std::size_t count() const { return starts.empty() ? 0 : starts.size() - 1; }
    std::string_view relpath(std::size_t i) const {
        return std::string_view(text).substr(starts[i], starts[i + 1] - 1 - starts[i]);
    }
    std::string var_path(std::size_t i) const;

    // Each made when first asked for; the store is not changed otherwise.
    const CatalogueTables& tables() const;
    std::string_view dotvar_text() const;  // dotvar_list_concatenated
    const SearchIndex& dotvar_index() const;

private:
    // "#", the file names joined by "#", "#".
    struct JoinedDotvars {
        explicit JoinedDotvars(const CatalogueTables& tables);
        std::string text;
    };

    MadeOnce<CatalogueTables> tables_;
    MadeOnce<JoinedDotvars> dotvar_text_;
    MadeOnce<SearchIndex> dotvar_index_;
};

inline std::string_view CatalogueTables::dotvar(std::size_t d) const {
    const Dotvar& entry = dotvars[d];
    return std::string_view(store.text).substr(entry.start, store.starts[entry.first + 1] - 1 - entry.start);
}

inline std::string_view CatalogueTables::varname(std::size_t v) const {
    return std::string_view(store.text).substr(varnames[v].start, varnames[v].size);
}

inline std::uint32_t CatalogueTables::find_relpath(std::string_view key) const {
    return relpath_table.find(key, [this](std::uint32_t i) { return store.relpath(i); });
}

}  // namespace package_catalogue
