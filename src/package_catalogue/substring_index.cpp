#include "package_catalogue/substring_index.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace package_catalogue {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The text's bytes as unsigned symbols 0..255.
struct Bytes {
    std::string_view text;
    std::uint32_t operator[](std::size_t i) const { return static_cast<unsigned char>(text[i]); }
};

// Short texts: compared directly, a suffix before its extensions.
template <typename Symbols>
std::vector<std::uint32_t> sort_suffixes_directly(const Symbols& s, std::uint32_t n) {
    std::vector<std::uint32_t> sa(n);
    std::iota(sa.begin(), sa.end(), 0);
    std::sort(sa.begin(), sa.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (a == b) return false;
        while (a < n && b < n) {
            if (s[a] != s[b]) return s[a] < s[b];
            ++a;
            ++b;
        }
        return a == n;
    });
    return sa;
}

// SA-IS (induced sorting): each suffix is of type S (smaller than the next
// suffix) or L; the leftmost S suffixes of each run ("LMS") are sorted first,
// by recursing on the names of their substrings when those are not yet all
// distinct, and induce the order of all others in two passes over the
// buckets. Linear in the length; symbols are 0..upper.
template <typename Symbols>
std::vector<std::uint32_t> induced_sort(const Symbols& s, std::uint32_t n, std::uint32_t upper) {
    if (n < 16) return sort_suffixes_directly(s, n);

    std::vector<std::uint8_t> is_s(n, 0);  // the last suffix is L: the end sorts first
    for (std::uint32_t i = n - 1; i-- > 0;) is_s[i] = s[i] == s[i + 1] ? is_s[i + 1] : (s[i] < s[i + 1] ? 1 : 0);

    // Bucket of each symbol: its L part starts at l_start, its S part at s_start.
    std::vector<std::uint32_t> l_start(upper + 2, 0), s_start(upper + 1, 0);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (is_s[i]) {
            ++l_start[s[i] + 1];  // an S symbol is below `upper`: a greater one follows
        } else {
            ++s_start[s[i]];
        }
    }
    for (std::uint32_t c = 0; c <= upper; ++c) {
        s_start[c] += l_start[c];
        l_start[c + 1] += s_start[c];
    }

    std::vector<std::uint32_t> sa(n);
    std::vector<std::uint32_t> next(upper + 2);
    const auto induce = [&](const std::vector<std::uint32_t>& lms) {
        std::fill(sa.begin(), sa.end(), kNone);
        std::copy(s_start.begin(), s_start.end(), next.begin());
        for (const std::uint32_t d : lms) sa[next[s[d]]++] = d;
        std::copy(l_start.begin(), l_start.end(), next.begin());
        sa[next[s[n - 1]]++] = n - 1;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t v = sa[i];
            if (v != kNone && v >= 1 && !is_s[v - 1]) sa[next[s[v - 1]]++] = v - 1;
        }
        std::copy(l_start.begin(), l_start.end(), next.begin());
        for (std::uint32_t i = n; i-- > 0;) {
            const std::uint32_t v = sa[i];
            if (v != kNone && v >= 1 && is_s[v - 1]) sa[--next[s[v - 1] + 1]] = v - 1;
        }
    };

    std::vector<std::uint32_t> lms_number(n, kNone);
    std::vector<std::uint32_t> lms;
    for (std::uint32_t i = 1; i < n; ++i) {
        if (!is_s[i - 1] && is_s[i]) {
            lms_number[i] = static_cast<std::uint32_t>(lms.size());
            lms.push_back(i);
        }
    }
    const auto m = static_cast<std::uint32_t>(lms.size());
    induce(lms);
    if (m == 0) return sa;

    // Names of the LMS substrings (from one LMS position to the next), equal
    // for equal substrings, in the order the induction gave them.
    std::vector<std::uint32_t> sorted_lms;
    sorted_lms.reserve(m);
    for (const std::uint32_t v : sa) {
        if (v != kNone && lms_number[v] != kNone) sorted_lms.push_back(v);
    }
    std::vector<std::uint32_t> names(m);
    std::uint32_t name = 0;
    names[lms_number[sorted_lms[0]]] = 0;
    for (std::uint32_t i = 1; i < m; ++i) {
        std::uint32_t l = sorted_lms[i - 1], r = sorted_lms[i];
        const std::uint32_t end_l = lms_number[l] + 1 < m ? lms[lms_number[l] + 1] : n;
        const std::uint32_t end_r = lms_number[r] + 1 < m ? lms[lms_number[r] + 1] : n;
        bool same = end_l - l == end_r - r;
        if (same) {
            while (l < end_l && s[l] == s[r]) {
                ++l;
                ++r;
            }
            if (l == n || r == n || s[l] != s[r]) same = false;
        }
        if (!same) ++name;
        names[lms_number[sorted_lms[i]]] = name;
    }
    std::vector<std::uint32_t>().swap(lms_number);

    const std::vector<std::uint32_t> order = induced_sort(names, m, name);
    for (std::uint32_t i = 0; i < m; ++i) sorted_lms[i] = lms[order[i]];
    induce(sorted_lms);
    return sa;
}

}  // namespace

std::vector<std::uint32_t> build_suffix_array(std::string_view text) {
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("text too long for a suffix array");
    }
    return induced_sort(Bytes{text}, static_cast<std::uint32_t>(text.size()), 255);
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
