// A map that keeps its keys in insertion order; an existing key keeps its
// place when its value is replaced. The tests make the catalogue's lists and
// maps the plain way with it, to hold the catalogue's record to them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace package_catalogue {

template <typename Value>
class OrderedMap {
public:
    using Entry = std::pair<std::string, Value>;

    // The index holds entry positions, not addresses: copies and moves keep
    // it valid as they are.
    OrderedMap() = default;

    void set(std::string key, Value value) {
        const std::size_t hash = hash_of(key);
        if (Value* existing = find(key, hash)) {
            *existing = std::move(value);
            return;
        }
        if ((entries_.size() + 1) * 2 > slots_.size()) rebuild(std::max<std::size_t>(16, slots_.size() * 2));
        entries_.emplace_back(std::move(key), std::move(value));
        try {
            hashes_.push_back(hash);
        } catch (const std::exception&) {
            entries_.pop_back();  // no entry that the index does not know
            throw;
        }
        slots_[free_slot(hash)] = static_cast<std::uint32_t>(entries_.size() - 1);
    }
    const Value* find(const std::string& key) const { return find(key, hash_of(key)); }
    Value* find(const std::string& key) { return const_cast<Value*>(std::as_const(*this).find(key, hash_of(key))); }
    bool contains(const std::string& key) const { return find(key) != nullptr; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    // Room in the index for `count` keys, so that filling it does not rebuild it.
    void reserve(std::size_t count) {
        std::size_t size = 16;
        while (size < count * 2) size *= 2;
        if (size > slots_.size()) rebuild(size);
    }

private:
    static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

    static std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }

    const Value* find(const std::string& key, std::size_t hash) const {
        if (slots_.empty()) return nullptr;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint32_t position = slots_[i];
            if (position == kEmpty) return nullptr;
            if (hashes_[position] == hash && entries_[position].first == key) return &entries_[position].second;
        }
    }
    Value* find(const std::string& key, std::size_t hash) {
        return const_cast<Value*>(std::as_const(*this).find(key, hash));
    }

    // The first empty slot of the probe sequence; the table is never full.
    std::size_t free_slot(std::size_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash & mask;
        while (slots_[i] != kEmpty) i = (i + 1) & mask;
        return i;
    }

    // A table of `size` slots (a power of two) for the present entries.
    void rebuild(std::size_t size) {
        std::vector<std::uint32_t> slots(size, kEmpty);
        slots.swap(slots_);
        for (std::size_t position = 0; position < entries_.size(); ++position) {
            slots_[free_slot(hashes_[position])] = static_cast<std::uint32_t>(position);
        }
    }

    // A deque never moves its elements, so the values that find() hands out
    // stay where they are while later keys come in.
    std::deque<Entry> entries_;
    std::vector<std::size_t> hashes_;   // of each entry's key, by position
    std::vector<std::uint32_t> slots_;  // open addressing: entry positions, or kEmpty
};

}  // namespace package_catalogue
