// The index behind the catalogue's substring tests in one of its joined
// texts. It answers exactly as a plain search in the text would, keeps only a
// view of the text (its owner owns both), and makes nothing before its first
// question: commands that never search never pay for it.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>

#include "package_catalogue/made_once.hpp"
#include "package_catalogue/substring_index.hpp"

namespace package_catalogue {

// A search that its index of byte runs cannot settle is made plainly this many
// times; after that an index of every suffix of the text is made.
inline constexpr std::size_t kPlainSearchesBeforeIndex = 256;

class SearchIndex {
public:
    // `text` must outlive the index and stay unchanged.
    explicit SearchIndex(std::string_view text);
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    // Whether `needle` occurs in the text. Most needles of 11 bytes or more
    // are settled by where their runs of eight bytes occur; the others (short
    // ones, or made of common runs) are searched plainly until so many were
    // that the index of every suffix pays for itself. Safe to ask from several
    // threads at once.
    bool contains(std::string_view needle) const;
    // Makes what the first question would make, so that it need not wait.
    void prepare() const;
    // Whether "#" + `name` + "#" occurs in the text.
    bool contains_between_hashes(std::string_view name) const;

private:
    class RunPositions;

    std::string_view text_;
    // Made on the first question that needs them; what a question answers
    // never changes by it.
    std::unique_ptr<MadeOnce<RunPositions>> runs_;
    mutable std::atomic<std::size_t> plain_searches_{0};
    MadeOnce<SubstringIndex> suffixes_;
};

}  // namespace package_catalogue
