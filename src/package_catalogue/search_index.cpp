#include "package_catalogue/search_index.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

namespace package_catalogue {

// Where each run of eight bytes of a text starts, grouped by a hash of the
// run. A needle of eight bytes or more occurs exactly where one of its runs
// (the one in the smallest group) does with the needle around it; an empty
// group rules the needle out. Dependency names are long and their runs rare,
// so this settles them at a few comparisons each, and is made in two passes
// over the text, several times faster than an index of every suffix.
class SearchIndex::RunPositions {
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

SearchIndex::SearchIndex(std::string var_list_text, std::string dotvar_list_text)
    : var_list_text_(std::move(var_list_text)), dotvar_list_text_(std::move(dotvar_list_text)) {
    var_list_runs_ = std::make_unique<RunPositions>(var_list_text_);
    const std::string_view text = dotvar_list_text_;
    for (auto hash = text.find('#'); hash != std::string_view::npos;) {
        const auto next = text.find('#', hash + 1);
        if (next == std::string_view::npos) break;
        dotvar_fields_.insert(text.substr(hash + 1, next - hash - 1));
        hash = next;
    }
}

SearchIndex::~SearchIndex() = default;

bool SearchIndex::is_exact_file_name(std::string_view dotvar) const {
    if (dotvar.find('#') == std::string_view::npos) return dotvar_fields_.count(dotvar) != 0;
    std::string needle;
    needle.reserve(dotvar.size() + 2);
    needle += '#';
    needle += dotvar;
    needle += '#';
    std::call_once(dotvar_suffixes_made_, [this] { dotvar_suffixes_.emplace(dotvar_list_text_); });
    return dotvar_suffixes_->contains(needle);
}

bool SearchIndex::is_dependency_available(std::string_view expression) const {
    switch (var_list_runs_->find(expression)) {
        case RunPositions::Answer::present:
            return true;
        case RunPositions::Answer::absent:
            return false;
        case RunPositions::Answer::unknown:
            break;
    }
    if (plain_searches_.fetch_add(1) < kPlainSearchesBeforeIndex) {
        return var_list_text_.find(expression) != std::string::npos;
    }
    std::call_once(var_list_suffixes_made_, [this] { var_list_suffixes_.emplace(var_list_text_); });
    return var_list_suffixes_->contains(expression);
}

}  // namespace package_catalogue
