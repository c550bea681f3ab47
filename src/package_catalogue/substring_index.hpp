// Answers "does this text occur in that text?" for one fixed text, with the
// same answers as std::string::find but in O(m log n) per question instead of
// a pass over the whole text: the catalogue's joined texts hold every package
// path, and the closure asks about each dependency of each package.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace package_catalogue {

class SubstringIndex {
public:
    // `text` must outlive the index and stay unchanged; building takes time
    // linear in its length.
    explicit SubstringIndex(std::string_view text);

    // Whether `needle` occurs in the text as a contiguous run of bytes (the
    // empty needle always does, as with find).
    bool contains(std::string_view needle) const;

    std::string_view text() const { return text_; }

private:
    std::string_view text_;
    // The start of every suffix of text_, in byte order of the suffixes.
    std::vector<std::uint32_t> suffixes_;
};

// The suffix array of `text`: every start position, ordered by the suffix
// that begins there (bytes compared as unsigned, a prefix before its
// extensions). Induced sorting (SA-IS), linear in the length.
std::vector<std::uint32_t> build_suffix_array(std::string_view text);

}  // namespace package_catalogue
