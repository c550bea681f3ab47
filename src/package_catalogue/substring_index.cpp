#include "package_catalogue/substring_index.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace package_catalogue {

std::vector<std::uint32_t> build_suffix_array(std::string_view text) {
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("text too long for a suffix array");
    }
    const auto n = static_cast<std::uint32_t>(text.size());
    std::vector<std::uint32_t> sa(n), rank(n), next(n);
    if (n == 0) return sa;

    // Ordered by the first byte.
    std::vector<std::uint32_t> count(std::max<std::uint32_t>(n, 256) + 1, 0);
    for (const char c : text) ++count[static_cast<unsigned char>(c) + 1];
    for (std::size_t b = 1; b <= 256; ++b) count[b] += count[b - 1];
    for (std::uint32_t i = 0; i < n; ++i) sa[count[static_cast<unsigned char>(text[i])]++] = i;
    rank[sa[0]] = 0;
    for (std::uint32_t j = 1; j < n; ++j) {
        rank[sa[j]] = rank[sa[j - 1]] + (text[sa[j]] != text[sa[j - 1]] ? 1 : 0);
    }

    // From the order by the first k bytes to the order by the first 2k: sort
    // by the rank of the second half (suffixes without one first), then
    // stably by the rank of the first half. Ends once every rank is distinct,
    // after about log2 of the longest repeated piece of text rounds.
    for (std::uint32_t k = 1; rank[sa[n - 1]] < n - 1; k *= 2) {
        std::uint32_t p = 0;
        for (std::uint32_t i = n - k; i < n; ++i) next[p++] = i;
        for (std::uint32_t j = 0; j < n; ++j) {
            if (sa[j] >= k) next[p++] = sa[j] - k;
        }
        const std::uint32_t classes = rank[sa[n - 1]] + 1;
        std::fill(count.begin(), count.begin() + classes + 1, 0);
        for (std::uint32_t i = 0; i < n; ++i) ++count[rank[i] + 1];
        for (std::uint32_t r = 1; r <= classes; ++r) count[r] += count[r - 1];
        for (std::uint32_t j = 0; j < n; ++j) sa[count[rank[next[j]]]++] = next[j];

        // The second half's rank, 0 for none (the end sorts first).
        const auto second = [&](std::uint32_t i) { return i + k < n ? rank[i + k] + 1 : 0; };
        next[sa[0]] = 0;
        for (std::uint32_t j = 1; j < n; ++j) {
            const std::uint32_t a = sa[j - 1], b = sa[j];
            next[b] = next[a] + (rank[a] != rank[b] || second(a) != second(b) ? 1 : 0);
        }
        rank.swap(next);
    }
    return sa;
}

SubstringIndex::SubstringIndex(std::string_view text) : text_(text), suffixes_(build_suffix_array(text_)) {}

bool SubstringIndex::contains(std::string_view needle) const {
    if (needle.empty()) return true;
    const std::string_view text = text_;
    // Truncated to the needle's length, the suffixes stay in order: the first
    // one not below the needle starts with it if any does. string_view
    // compares bytes as unsigned, as the array is ordered.
    const auto it = std::partition_point(suffixes_.begin(), suffixes_.end(), [&](std::uint32_t start) {
        return text.substr(start, needle.size()) < needle;
    });
    return it != suffixes_.end() && text.substr(*it, needle.size()) == needle;
}

}  // namespace package_catalogue
