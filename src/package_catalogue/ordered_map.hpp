// A map that keeps its keys in insertion order; an existing key keeps its
// place when its value is replaced.
#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace package_catalogue {

template <typename Value>
class OrderedMap {
public:
    using Entry = std::pair<std::string, Value>;

    OrderedMap() = default;
    // The index refers to the keys of its own entries: a copy indexes anew.
    OrderedMap(const OrderedMap& other) : entries_(other.entries_) { reindex(); }
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) {
            entries_ = other.entries_;
            reindex();
        }
        return *this;
    }
    // A moved deque keeps its elements where they are.
    OrderedMap(OrderedMap&&) = default;
    OrderedMap& operator=(OrderedMap&&) = default;

    void set(std::string key, Value value) {
        if (Value* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        entries_.emplace_back(std::move(key), std::move(value));
        try {
            index_.emplace(entries_.back().first, entries_.size() - 1);
        } catch (const std::exception&) {
            entries_.pop_back();  // no entry that the index does not know
            throw;
        }
    }
    const Value* find(const std::string& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    Value* find(const std::string& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    bool contains(const std::string& key) const { return index_.count(key) != 0; }
    // Room in the index for `count` keys, so that filling it does not rehash.
    void reserve(std::size_t count) { index_.reserve(count); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    void reindex() {
        index_.clear();
        index_.reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
    }

    // Each key is kept once, in its entry; a deque never moves its elements,
    // so the index can refer to them (the catalogue holds tens of thousands).
    std::deque<Entry> entries_;
    std::unordered_map<std::string_view, std::size_t> index_;
};

}  // namespace package_catalogue
