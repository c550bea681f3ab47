#include "package_catalogue/search_index.hpp"

#include <cstdint>
#include <cstring>
#include <string>

namespace package_catalogue {

// Where the runs of eight bytes that start at every fourth byte of a text
// occur, grouped by a hash of the run. An occurrence of a needle starting at
// s has the needle's runs at offsets k, k + 4, k + 8, ... indexed, k being
// (-s) mod 4; so, for a needle of 11 bytes or more, each of the four classes
// of k is either ruled out by one empty group or narrowed to the positions of
// the smallest group of its runs, each checked with the needle around it.
// Dependency names are long and their runs rare, so this settles them at a
// few comparisons each. Indexing every fourth run keeps it at about two bytes
// per byte of text, and it is made in two passes over the text.
class SearchIndex::RunPositions {
public:
    enum class Answer { absent, present, unknown };

    explicit RunPositions(std::string_view text) : text_(text) {
        if (text.size() < kRun || text.size() >= UINT32_MAX) return;
        const std::size_t runs = (text.size() - kRun) / kStride + 1;
        std::size_t groups = 16;
        shift_ = 60;
        while (groups < runs / 2) {
            groups *= 2;
            --shift_;
        }
        // Counts, then the end of each group, then filled from the back, so
        // that each group's positions come out in text order and the ends
        // become the starts.
        starts_.assign(groups + 1, 0);
        for (std::size_t r = 0; r < runs; ++r) ++starts_[group_of(text.data() + r * kStride)];
        for (std::size_t g = 1; g < groups; ++g) starts_[g] += starts_[g - 1];
        starts_[groups] = static_cast<std::uint32_t>(runs);
        positions_.resize(runs);
        for (std::size_t r = runs; r-- > 0;) {
            positions_[--starts_[group_of(text.data() + r * kStride)]] = static_cast<std::uint32_t>(r * kStride);
        }
    }

    Answer find(std::string_view needle) const {
        if (needle.size() < kRun + kStride - 1 || starts_.empty()) return Answer::unknown;
        // Class by class, so that a needle that occurs is mostly settled
        // before the runs of the other classes are looked up.
        bool unsettled = false;
        for (std::size_t k = 0; k < kStride; ++k) {
            std::size_t best_offset = 0, best_group = 0, best_size = SIZE_MAX;
            for (std::size_t offset = k; offset + kRun <= needle.size() && best_size > 0; offset += kStride) {
                const std::size_t g = group_of(needle.data() + offset);
                const std::size_t size = starts_[g + 1] - starts_[g];
                if (size < best_size) {
                    best_offset = offset;
                    best_group = g;
                    best_size = size;
                }
            }
            if (best_size > kMaxCandidates) {
                unsettled = true;
                continue;
            }
            for (std::size_t c = starts_[best_group]; c < starts_[best_group] + best_size; ++c) {
                const std::size_t at = positions_[c];
                if (at < best_offset) continue;
                const std::size_t start = at - best_offset;
                if (start + needle.size() <= text_.size() && text_.compare(start, needle.size(), needle) == 0) {
                    return Answer::present;
                }
            }
        }
        return unsettled ? Answer::unknown : Answer::absent;
    }

private:
    static constexpr std::size_t kRun = 8;
    static constexpr std::size_t kStride = 4;
    static constexpr std::size_t kMaxCandidates = 256;  // in one class; beyond, a plain search or the full index

    std::size_t group_of(const char* run) const {
        std::uint64_t value;
        std::memcpy(&value, run, kRun);
        value ^= value >> 29;
        return static_cast<std::size_t>((value * 0x9E3779B97F4A7C15ULL) >> shift_);
    }

    std::string_view text_;
    std::vector<std::uint32_t> starts_;     // group g holds positions_[starts_[g] .. starts_[g + 1])
    std::vector<std::uint32_t> positions_;  // indexed run starts, in group order
    int shift_ = 0;
};

SearchIndex::SearchIndex(std::string_view text) : text_(text), runs_(std::make_unique<MadeOnce<RunPositions>>()) {}

SearchIndex::~SearchIndex() = default;

bool SearchIndex::contains(std::string_view needle) const {
    switch (runs_->get(text_).find(needle)) {
        case RunPositions::Answer::present:
            return true;
        case RunPositions::Answer::absent:
            return false;
        case RunPositions::Answer::unknown:
            break;
    }
    if (plain_searches_.fetch_add(1) < kPlainSearchesBeforeIndex) return text_.find(needle) != std::string_view::npos;
    return suffixes_.get(text_).contains(needle);
}

void SearchIndex::prepare() const { runs_->get(text_); }

bool SearchIndex::contains_between_hashes(std::string_view name) const {
    std::string needle;
    needle.reserve(name.size() + 2);
    needle += '#';
    needle += name;
    needle += '#';
    return contains(needle);
}

}  // namespace package_catalogue
