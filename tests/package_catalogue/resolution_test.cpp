#include "package_catalogue/resolution.hpp"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "package_catalogue/catalogue.hpp"

namespace package_catalogue {
namespace {

using fixtures::native;

// Root and relative paths go through the same native conversion as the expected results, so the
// tables can be written with backslashes throughout.
ScannedVars catalogue(const std::vector<std::string>& relpaths) {
    std::vector<std::string> native_relpaths;
    for (const auto& relpath : relpaths) native_relpaths.push_back(native(relpath));
    return catalogue_from_relpaths(native("C:\\VaM\\AddonPackages"), native_relpaths);
}

std::vector<std::string> resolve(const std::set<std::string>& requests, const ScannedVars& vars) {
    return get_exact_or_latest_vars(requests, vars);
}

// The set must not be empty, because the failure text reads its first element. An exception of
// another type is not caught here and fails the test by itself.
void expect_invalid(const std::set<std::string>& requests, const ScannedVars& vars) {
    try {
        resolve(requests, vars);
        ADD_FAILURE() << "no error for " << *requests.begin();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ERROR: Invalid var string");
    }
}

class ExactOrLatest : public ::testing::Test {
protected:
    const ScannedVars vars =
        catalogue({"A.B.1.var", "Sub\\A.B.3.var", "C.D.var", "E.F.007.var", "X\\G.H.2.var", "Y\\G.H.2.var"});

    // The request is passed on exactly as written, with either slash, while the result is
    // converted to native form before it is compared.
    struct Case {
        std::string request;
        std::vector<std::string> result;
    };
    // The folder in a request plays no part; the file name decides. Without an exact match, the
    // newest version number is written back into a file name and looked up. A.B.2.var thus becomes
    // A.B.3.var, but C.D.5.var leads to C.D.0.var and E.F.latest.var to E.F.7.var, which are not
    // catalogued, so nothing is returned. Letter case matters.
    const std::vector<Case> table = {
        {"A.B.1.var", {"A.B.1.var"}},
        {"Other\\A.B.1.var", {"A.B.1.var"}},
        {"Sub/A.B.3.var", {"Sub\\A.B.3.var"}},
        {"A.B.3.var", {"Sub\\A.B.3.var"}},
        {"A.B.latest.var", {"Sub\\A.B.3.var"}},
        {"A.B.2.var", {"Sub\\A.B.3.var"}},
        {"A.B.9.var", {"Sub\\A.B.3.var"}},
        {"X\\G.H.2.var", {"Y\\G.H.2.var"}},
        {"C.D.var", {"C.D.var"}},
        {"C.D.5.var", {}},
        {"E.F.latest.var", {}},
        {"E.F.007.var", {"E.F.007.var"}},
        {"a.b.1.var", {}},
        {"Z.Z.1.var", {}},
    };

    static std::vector<std::string> native_all(const std::vector<std::string>& relpaths) {
        std::vector<std::string> out;
        for (const auto& relpath : relpaths) out.push_back(native(relpath));
        return out;
    }
};

TEST_F(ExactOrLatest, CatalogueOfTheTable) {
    EXPECT_EQ(vars.varname_latest.find("A.B")->to_decimal(), "3");
    // A name without a version counts as version 0, and the leading zeros of 007 are lost in the
    // number. Both explain empty results in the table.
    EXPECT_EQ(vars.varname_latest.find("C.D")->to_decimal(), "0");
    EXPECT_EQ(vars.varname_latest.find("E.F")->to_decimal(), "7");
    EXPECT_EQ(vars.varname_latest.find("G.H")->to_decimal(), "2");
    EXPECT_EQ(*vars.dotvar_to_relpath_map.find("G.H.2.var"), native("Y\\G.H.2.var"));
}

TEST_F(ExactOrLatest, EachRequestAlone) {
    for (const auto& c : table) EXPECT_EQ(resolve({c.request}, vars), native_all(c.result)) << c.request;
    expect_invalid({"A.B.1.VAR"}, vars);
    expect_invalid({"notes.txt"}, vars);
}

TEST_F(ExactOrLatest, CombinedRequestsFollowTheSetAndKeepDuplicates) {
    const std::set<std::string> four = {"A.B.1.var", "Other\\A.B.1.var", "A.B.latest.var", "A.B.3.var"};
    std::vector<std::string> expected;
    for (const auto& request : four)
        expected.push_back(request.find("1.var") != std::string::npos ? "A.B.1.var" : native("Sub\\A.B.3.var"));
    EXPECT_EQ(resolve(four, vars), expected);

    std::set<std::string> all;
    for (const auto& c : table) all.insert(c.request);
    expected.clear();
    for (const auto& request : all) {
        for (const auto& c : table) {
            if (c.request == request) {
                for (const auto& relpath : native_all(c.result)) expected.push_back(relpath);
            }
        }
    }
    EXPECT_EQ(resolve(all, vars), expected);

    // One unsound reference fails the whole call.
    all.insert("notes.txt");
    expect_invalid(all, vars);
    EXPECT_TRUE(resolve({}, vars).empty());
}

TEST(ExactOrLatestEdges, EmptyFileName) {
    const ScannedVars empty = catalogue({});
    ASSERT_EQ(empty.dotvar_list_concatenated(), "##");
    EXPECT_TRUE(resolve({""}, empty).empty());
    EXPECT_TRUE(resolve({"Sub\\"}, empty).empty());
    expect_invalid({""}, catalogue({"A.B.1.var"}));
    expect_invalid({"Sub/"}, catalogue({"A.B.1.var"}));
}

TEST(ExactOrLatestEdges, HashMatchesAcrossEntriesCountAsExact) {
    // "#I.1.var#" occurs inside the entry H#I.1.var, so the request is exact,
    // is no file name, and is dropped rather than resolved to I.2.var.
    const ScannedVars vars = catalogue({"H#I.1.var", "I.2.var", "A.B.1.var", "C.D.2.var"});
    EXPECT_TRUE(resolve({"I.1.var"}, vars).empty());
    EXPECT_EQ(resolve({"H#I.1.var"}, vars), std::vector<std::string>{"H#I.1.var"});
    // These two names stand next to each other in the catalogue, so the request matches across the
    // # between them. It is no single file name and yields nothing.
    EXPECT_TRUE(resolve({"A.B.1.var#C.D.2.var"}, vars).empty());
    EXPECT_EQ(resolve({"I.3.var"}, vars), std::vector<std::string>{"I.2.var"});
}

TEST(ExactOrLatestEdges, NewestIsWrittenInPlainDecimal) {
    const ScannedVars vars = catalogue({"K.L.99999999999999999999999.var", "K.L.5.var", "M.N.-5.var",
                                        "P.Q.\xEF\xBC\x91\xEF\xBC\x92.var", "R.S.latest.var", "T.U.010.var"});
    struct Case {
        std::string request;
        std::vector<std::string> result;
    };
    const std::vector<Case> cases = {
        {"K.L.1.var", {"K.L.99999999999999999999999.var"}},
        {"M.N.latest.var", {"M.N.-5.var"}},
        {"P.Q.1.var", {}},                       // P.Q.12.var is no file name: the digits come back in ASCII
        {"R.S.latest.var", {"R.S.latest.var"}},  // a file actually named so
        {"R.S.1.var", {}},                       // the newest, -1, is written "R.S.-1.var"
        {"T.U.latest.var", {}},                  // no leading zeros: T.U.10.var
    };
    for (const auto& c : cases) EXPECT_EQ(resolve({c.request}, vars), c.result) << c.request;
}

}  // namespace
}  // namespace package_catalogue
