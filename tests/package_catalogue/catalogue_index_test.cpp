// The catalogue's two searches answer from indexes; these tests hold them to
// the plain substring search they replace, on generated questions.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_helpers.hpp"
#include "fixtures/fixtures.hpp"
#include "package_catalogue/catalogue.hpp"
#include "package_catalogue/substring_index.hpp"

namespace package_catalogue {
namespace {

using catalogue_tests::strings_of;
using catalogue_tests::with_joined_texts;
using fixtures::native;

// The plain searches, of a catalogue or of texts set by hand.
template <typename Catalogue>
bool plain_exact(const Catalogue& vars, std::string_view dotvar) {
    return vars.dotvar_list_concatenated().find("#" + std::string(dotvar) + "#") != std::string::npos;
}
template <typename Catalogue>
bool plain_available(const Catalogue& vars, std::string_view expression) {
    return vars.var_list_concatenated.find(expression) != std::string::npos;
}

std::string random_text(std::mt19937& random, std::string_view alphabet, std::size_t max_size) {
    std::string text(random() % (max_size + 1), ' ');
    for (auto& c : text) c = alphabet[random() % alphabet.size()];
    return text;
}

// Questions about `text`: pieces at random places (across "#" and up to its
// ends), the same pieces slightly changed (letter case, one byte, one more
// byte), random texts over the catalogue's own bytes, and the empty text.
std::vector<std::string> questions_about(std::string_view text, std::mt19937& random) {
    std::string alphabet = "#.\\/aAbB019";
    for (const char c : text) {
        if (alphabet.find(c) == std::string::npos) alphabet += c;
    }
    std::vector<std::string> questions{""};
    for (int i = 0; i < 1500; ++i) {
        const std::size_t start = random() % (text.size() + 1);
        std::string piece(text.substr(start, random() % 40));
        questions.push_back(piece);
        if (piece.empty()) continue;
        std::string changed = piece;
        char& c = changed[random() % changed.size()];
        switch (random() % 3) {
            case 0:
                c = static_cast<char>(c ^ 0x20);  // letter case, or another byte
                break;
            case 1:
                c = alphabet[random() % alphabet.size()];
                break;
            default:
                changed += alphabet[random() % alphabet.size()];
        }
        questions.push_back(changed);
    }
    for (int i = 0; i < 500; ++i) questions.push_back(random_text(random, alphabet, 6));
    return questions;
}

// Questions shaped as dependency names: each name in `text` (between "#" and
// path separators) cut just before and just after each of its ".", and the
// same cuts one byte longer or with the last byte changed.
std::vector<std::string> name_shaped_questions(std::string_view text, std::mt19937& random) {
    std::vector<std::string> questions;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '#' && text[i] != '/' && text[i] != '\\') continue;
        const std::string name(text.substr(start, i - start));
        for (std::size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
            for (const std::string& cut : {name.substr(0, dot), name.substr(0, dot + 1)}) {
                questions.push_back(cut);
                questions.push_back(cut + static_cast<char>('0' + random() % 10));
                if (!cut.empty()) questions.push_back(cut.substr(0, cut.size() - 1) + "9");
            }
        }
        start = i + 1;
    }
    return questions;
}

// A catalogue of generated relative paths in the style of real ones: creator
// and package names, versions, sub-folders, and letters of `extra` here and
// there (a "#" or bytes beyond ASCII inside names).
ScannedVars generated_catalogue(std::mt19937& random, int packages, const std::string& extra) {
    std::vector<std::string> relpaths;
    for (int i = 0; i < packages; ++i) {
        std::string creator = "Creator" + std::to_string(random() % 7);
        std::string name = (random() % 2 ? "Look" : "look") + std::to_string(random() % 30);
        if (!extra.empty() && random() % 4 == 0) {
            name.insert(random() % (name.size() + 1), 1, extra[random() % extra.size()]);
        }
        std::string relpath = creator + "." + name + "." + std::to_string(random() % 12) + ".var";
        if (random() % 3 == 0) relpath = creator + native("\\") + relpath;
        relpaths.push_back(relpath);
    }
    return catalogue_from_relpaths(native("C:\\VaM\\AddonPackages"), relpaths);
}

template <typename Catalogue>
void expect_same_answers(const Catalogue& vars, std::mt19937& random, const std::string& label) {
    // Mixed, so that hits and misses meet each way of answering: by runs of
    // bytes, by the plain search before the index is made, and by the index.
    std::vector<std::string> questions = questions_about(vars.var_list_concatenated, random);
    const std::vector<std::string> shaped = name_shaped_questions(vars.var_list_concatenated, random);
    questions.insert(questions.end(), shaped.begin(), shaped.end());
    std::shuffle(questions.begin(), questions.end(), random);
    for (const auto& q : questions) {
        ASSERT_EQ(is_dependency_available(vars, q), plain_available(vars, q)) << label << ": \"" << q << "\"";
    }
    std::vector<std::string> dotvars = questions_about(vars.dotvar_list_concatenated(), random);
    // Whole entries, runs of neighbouring entries, and entries cut short.
    const std::vector<std::string> entries = strings_of(vars.dotvar_list);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        dotvars.push_back(entry);
        dotvars.push_back(entry.substr(1));
        dotvars.push_back(entry.substr(0, entry.size() - 1));
        if (i + 2 < entries.size()) dotvars.push_back(entry + "#" + entries[i + 1] + "#" + entries[i + 2]);
    }
    for (const auto& q : dotvars) {
        ASSERT_EQ(is_exact_file_name(vars, q), plain_exact(vars, q)) << label << ": \"" << q << "\"";
    }
}

TEST(CatalogueIndex, AnswersAsThePlainSearchOnGeneratedCatalogues) {
    std::mt19937 random(20240611);
    struct Case {
        std::string label;
        int packages;
        std::string extra;
    };
    const std::vector<Case> cases{
        {"plain names", 300, ""},
        {"names holding #", 300, "#"},
        {"bytes beyond ASCII", 200, "\xC3\xA9\xE2\x80\x94\xFF"},
        {"one package", 1, ""},
        {"no packages", 0, ""},
    };
    for (const auto& c : cases) {
        const ScannedVars vars = generated_catalogue(random, c.packages, c.extra);
        expect_same_answers(vars, random, c.label);
    }
}

TEST(CatalogueIndex, AnswersAsThePlainSearchOnTextsOfAnyShape) {
    // Texts set by hand need not start or end with "#"; runs of "#" give
    // empty fields.
    std::mt19937 random(7);
    const std::vector<std::pair<std::string, std::string>> texts{
        {"", ""},
        {"#", "##"},
        {"A.B.1.var", "A.B.1.var"},
        {"##A.var###", "#A.var##B.var#"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "#a#aa#a#aa#aaa#"},
        // Runs so common that their positions are too many to check.
        {std::string(3000, 'a') + "b" + std::string(3000, 'a') + "#ab", "#" + std::string(2500, 'a') + "#a#b#"},
    };
    for (const auto& [var_list, dotvar_list] : texts) {
        const auto vars = with_joined_texts(var_list, dotvar_list);
        expect_same_answers(vars, random, "\"" + var_list + "\" / \"" + dotvar_list + "\"");
    }
    for (int i = 0; i < 30; ++i) {
        const auto vars = with_joined_texts(random_text(random, "#ab", 300), random_text(random, "#ab", 300));
        expect_same_answers(vars, random, "random " + std::to_string(i));
    }
}

TEST(CatalogueIndex, MadeWithTheCatalogueAndSharedByItsCopies) {
    // The index answers for the texts the catalogue was made from, and a copy
    // of the catalogue answers as the original does.
    const std::string addon = native("C:\\VaM\\AddonPackages");
    const ScannedVars vars = catalogue_from_relpaths(addon, {"A.B.1.var"});
    ASSERT_EQ(vars.var_list_concatenated, "#A.B.1.var#");
    ASSERT_EQ(vars.dotvar_list_concatenated(), "#A.B.1.var#");
    EXPECT_TRUE(is_dependency_available(vars, "A.B."));
    EXPECT_TRUE(is_exact_file_name(vars, "A.B.1.var"));
    const ScannedVars copy = vars;
    EXPECT_EQ(copy.store, vars.store);
    EXPECT_TRUE(is_dependency_available(copy, "A.B."));
    EXPECT_FALSE(is_exact_file_name(copy, "C.D.22.var"));

    const ScannedVars other = catalogue_from_relpaths(addon, {"E.F.1.var", "G.H.1.var"});
    ASSERT_EQ(other.var_list_concatenated, "#E.F.1.var#G.H.1.var#");
    ASSERT_EQ(other.dotvar_list_concatenated(), "#E.F.1.var#G.H.1.var#");
    EXPECT_FALSE(is_dependency_available(other, "A.B."));
    EXPECT_TRUE(is_dependency_available(other, "var#G"));
    EXPECT_FALSE(is_exact_file_name(other, "A.B.1.var"));
    EXPECT_TRUE(is_exact_file_name(other, "G.H.1.var"));
    EXPECT_TRUE(is_dependency_available(vars, "A.B."));
}

TEST(CatalogueCopies, KeepTheirOwnMapsWhenTheOriginalIsGone) {
    // The maps index their entries' own keys; a copy must not refer to the
    // original's.
    const std::vector<std::string> relpaths{native("Sub\\Creator.Long_package_name.1.var"),
                                            "Creator.Long_package_name.12.var", "Other.Name.3.var"};
    auto original = std::make_unique<ScannedVars>(catalogue_from_relpaths(native("C:\\VaM\\AddonPackages"), relpaths));
    const std::string path = *original->var_to_path_map.find(relpaths[1]);
    ScannedVars copy = *original;
    ScannedVars assigned;
    assigned = *original;
    original.reset();
    for (const ScannedVars* vars : {&copy, &assigned}) {
        ASSERT_TRUE(vars->dotvar_to_relpath_map.find("Creator.Long_package_name.1.var"));
        EXPECT_EQ(*vars->dotvar_to_relpath_map.find("Creator.Long_package_name.1.var"), relpaths[0]);
        ASSERT_TRUE(vars->var_to_path_map.find(relpaths[1]));
        EXPECT_EQ(*vars->var_to_path_map.find(relpaths[1]), path);
        ASSERT_TRUE(vars->varname_latest.find("Creator.Long_package_name"));
        EXPECT_EQ(vars->varname_latest.find("Creator.Long_package_name")->to_decimal(), "12");
        EXPECT_EQ(strings_of(vars->var_list), relpaths);
        EXPECT_TRUE(is_exact_file_name(*vars, "Other.Name.3.var"));
        EXPECT_TRUE(is_dependency_available(*vars, "Long_package_name.1"));
    }
}

TEST(SuffixArray, OrdersEverySuffixAsSortingThemWould) {
    std::mt19937 random(99);
    std::vector<std::string> texts{"",
                                   "a",
                                   "banana",
                                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                   "abababababababababab",
                                   std::string("\x00\xFF\x00\x7F\x80\x00", 6)};
    for (int i = 0; i < 200; ++i) texts.push_back(random_text(random, i % 2 ? "ab" : "#a\x80\xFF", 200));
    for (const auto& text : texts) {
        std::vector<std::uint32_t> expected(text.size());
        std::iota(expected.begin(), expected.end(), 0);
        const std::string_view view = text;
        std::sort(expected.begin(), expected.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return view.substr(a) < view.substr(b); });
        ASSERT_EQ(build_suffix_array(text), expected) << text;
    }
}

TEST(SuffixArray, OrdersLongAndRepetitiveTexts) {
    // Long runs and periods make the sort recurse several levels deep; a
    // permutation whose neighbours are in order is the suffix array.
    std::mt19937 random(5);
    std::vector<std::string> texts{std::string(5000, 'a'), "", std::string(3001, '#')};
    std::string period;
    for (int i = 0; i < 700; ++i) period += "abaab";
    texts.push_back(period);
    texts.push_back(period + "b" + period);
    std::string catalogue = "#";
    for (int i = 0; i < 3000; ++i) {
        catalogue += "Creator" + std::to_string(random() % 40) + ".Package_" + std::to_string(random() % 300) + "." +
                     std::to_string(random() % 9) + ".var#";
    }
    texts.push_back(catalogue);
    const std::string extremes("\x00\xFF", 2);
    for (int i = 0; i < 20; ++i) texts.push_back(random_text(random, i % 2 ? std::string_view("ab") : extremes, 20000));
    for (const auto& text : texts) {
        const std::vector<std::uint32_t> sa = build_suffix_array(text);
        ASSERT_EQ(sa.size(), text.size());
        std::vector<bool> seen(text.size(), false);
        for (const std::uint32_t start : sa) {
            ASSERT_LT(start, text.size());
            ASSERT_FALSE(seen[start]);
            seen[start] = true;
        }
        const std::string_view view = text;
        for (std::size_t i = 1; i < sa.size(); ++i) {
            ASSERT_LT(view.substr(sa[i - 1]), view.substr(sa[i])) << "text of " << text.size() << " bytes, at " << i;
        }
    }
}

}  // namespace
}  // namespace package_catalogue
