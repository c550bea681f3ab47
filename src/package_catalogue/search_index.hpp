// The indexes behind the catalogue's two membership tests, made from its
// joined texts when the catalogue is made and owned by it. Each test answers
// exactly as a plain search in the text would.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "package_catalogue/substring_index.hpp"

namespace package_catalogue {

// The availability test searches plainly for up to this many names that its
// index of byte runs cannot settle, then indexes every suffix of the text.
inline constexpr std::size_t kPlainSearchesBeforeIndex = 256;

class SearchIndex {
public:
    // Keeps its own copies of the two joined texts ("#a#b#").
    SearchIndex(std::string var_list_text, std::string dotvar_list_text);
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    // Whether "#" + dotvar + "#" occurs in the file names' text. A name
    // without "#" occurs exactly when it is one of the fields between two
    // neighbouring "#"; a name holding "#" may span fields and is looked up
    // in the whole text.
    bool is_exact_file_name(std::string_view dotvar) const;
    // Whether `expression` occurs anywhere in the paths' text. Most names are
    // settled by where their runs of eight bytes occur; the others (short
    // ones, or made of common runs) are searched plainly until so many were
    // that an index of every suffix pays for itself.
    bool is_dependency_available(std::string_view expression) const;

private:
    class RunPositions;

    std::string var_list_text_;
    std::string dotvar_list_text_;
    std::unique_ptr<RunPositions> var_list_runs_;         // views into var_list_text_
    std::unordered_set<std::string_view> dotvar_fields_;  // views into dotvar_list_text_
    // Made on the first question that needs them, from the texts above; what
    // a test answers never changes by it.
    mutable std::atomic<std::size_t> plain_searches_{0};
    mutable std::once_flag var_list_suffixes_made_;
    mutable std::optional<SubstringIndex> var_list_suffixes_;
    mutable std::once_flag dotvar_suffixes_made_;
    mutable std::optional<SubstringIndex> dotvar_suffixes_;
};

}  // namespace package_catalogue
