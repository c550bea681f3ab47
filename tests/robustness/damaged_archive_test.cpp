// Damaged and odd package archives, met by both readers of archives: the
// dependency closure of create-thin (which reads meta.json) and the random
// pick of get-var-list (which lists member names). A package whose meta.json
// cannot be read is logged and placed; one whose archive cannot be listed is
// logged and not picked; the command succeeds either way.
//
// Covered elsewhere at the level of one pass and not repeated here: meta.json
// missing, in another letter case or in a sub-folder, invalid JSON, invalid
// UTF-8, a surrogate, two byte-order marks, exactly 16 MiB;
// FindDependencies.UnreadableOrUnparsableMetaJsonIsLoggedAndThePackagePlaced;
// what each kind of "dependencies" value yields:
// FindDependencies.WhatTheDependenciesValueYields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bad_input.hpp"

using namespace bad_input;
using fixtures::json;
using fixtures::RawMember;
using fixtures::RawZip;

namespace {

const std::string kMeta = R"({"dependencies":{"Dep.Good.1":{}}})";
const std::string kOtherMeta = R"({"dependencies":{"Dep.Other.1":{}}})";

// How the closure took the package.
enum class Meta {
    kRead,        // meta.json read: its dependency Dep.Good.1 is placed too
    kReadOther,   // meta.json read, and it named Dep.Other.1
    kOpenError,   // "Error opening meta.json of ...", the package placed alone
    kParseError,  // "Error parsing meta.json of ...", the package placed alone
    kPassFails,   // the pass ends: "Find dependencies error: ", nothing built
};

// What get-var-list's pick of one favourite made of the package.
enum class Pick {
    kPicked,      // listed, and its scene found
    kNoScene,     // listed, no scene member
    kUnreadable,  // "Error when opening Bad.Pkg.1.var finding scenes: "
};

struct Case {
    std::string name;
    std::string bytes;
    Meta meta;
    std::string error_text;  // what the log line holds in its parentheses
    Pick pick;
};

std::string cut(const std::string& bytes, std::size_t at) { return bytes.substr(0, at); }

std::string with_byte(std::string bytes, std::size_t at, char value) {
    bytes[at] = value;
    return bytes;
}

// A ZIP written by libzip, deflated, with a large meta.json, and the offset of
// the meta.json's compressed data.
std::string deflated_archive(const fixtures::TempDir& tmp, std::size_t& data_offset) {
    std::string meta = R"({"dependencies":{"Dep.Good.1":{}},"description":")";
    for (int i = 0; i < 4000; ++i) meta += std::to_string(i * 7919 % 10007) + " ";
    meta += "\"}";
    const std::string path = tmp / "deflated.var";
    fixtures::write_var(path, {{"meta.json", meta}, {"Saves/scene/a.json", "{}"}});
    const std::string bytes = fixtures::read_file(path);
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    data_offset = 30 + u16(26) + u16(28);
    return bytes;
}

}  // namespace

TEST(BadInput, DamagedAndOddPackageArchives) {
    fixtures::TempDir scratch;
    const RawZip good = fixtures::raw_zip({{"meta.json", kMeta}, {"Saves/scene/a.json", "{}"}});
    std::size_t deflated_data = 0;
    const std::string deflated = deflated_archive(scratch, deflated_data);
    const std::string big_meta_path = scratch / "big.var";
    fixtures::write_var(big_meta_path,
                        {{"meta.json", "{}" + std::string(16 * 1024 * 1024 + 1, ' ')}, {"Saves/scene/a.json", "{}"}});
    const std::size_t end = good.end_record_offset;
    const std::size_t cd = good.central_directory_offset;

    const std::vector<Case> cases{
        {"a sound archive", good.bytes, Meta::kRead, "", Pick::kPicked},
        {"zero bytes", "", Meta::kOpenError, "Not a zip archive", Pick::kUnreadable},
        {"garbage", std::string(4096, '\x37'), Meta::kOpenError, "Not a zip archive", Pick::kUnreadable},
        {"cut after 1 byte", cut(good.bytes, 1), Meta::kOpenError, "Not a zip archive", Pick::kUnreadable},
        {"cut inside the first local header", cut(good.bytes, 10), Meta::kOpenError, "Not a zip archive",
         Pick::kUnreadable},
        {"cut inside meta.json's data", cut(good.bytes, good.first_data_offset + 5), Meta::kOpenError,
         "Not a zip archive", Pick::kUnreadable},
        {"cut before the central directory", cut(good.bytes, cd), Meta::kOpenError, "Not a zip archive",
         Pick::kUnreadable},
        {"cut inside the central directory", cut(good.bytes, cd + 20), Meta::kOpenError, "Not a zip archive",
         Pick::kUnreadable},
        {"cut before the end record", cut(good.bytes, end), Meta::kOpenError, "Not a zip archive", Pick::kUnreadable},
        {"cut inside the end record", cut(good.bytes, end + 10), Meta::kOpenError, "Not a zip archive",
         Pick::kUnreadable},
        {"last byte missing", cut(good.bytes, good.bytes.size() - 1), Meta::kOpenError, "Not a zip archive",
         Pick::kUnreadable},
        {"data cut out of the middle", good.bytes.substr(0, good.first_data_offset + 5) + good.bytes.substr(cd),
         Meta::kOpenError, "Zip archive inconsistent", Pick::kUnreadable},
        {"central directory signature broken", with_byte(good.bytes, cd, 'X'), Meta::kOpenError, "Not a zip archive",
         Pick::kUnreadable},
        {"central directory offset wrong", with_byte(good.bytes, end + 16, static_cast<char>(good.bytes[end + 16] ^ 7)),
         Meta::kOpenError, "Zip archive inconsistent", Pick::kUnreadable},
        {"central directory count wrong", with_byte(good.bytes, end + 10, 5), Meta::kOpenError, "Not a zip archive",
         Pick::kUnreadable},
        {"meta.json's stored bytes damaged", with_byte(good.bytes, good.first_data_offset + 3, 'X'), Meta::kOpenError,
         "CRC error", Pick::kPicked},
        {"meta.json's checksum wrong", fixtures::raw_zip({{"meta.json", kMeta, false, 0, true}}).bytes,
         Meta::kOpenError, "CRC error", Pick::kNoScene},
        {"meta.json's deflated data damaged",
         with_byte(deflated, deflated_data + 200, static_cast<char>(deflated[deflated_data + 200] ^ 0x55)),
         Meta::kOpenError, "meta.json", Pick::kPicked},  // the inflater's complaint varies
        {"meta.json encrypted", fixtures::raw_zip({{"meta.json", kMeta, true}, {"Saves/scene/a.json", "{}"}}).bytes,
         Meta::kOpenError, "No password provided", Pick::kPicked},
        {"meta.json over the 16 MiB cap", fixtures::read_file(big_meta_path), Meta::kOpenError,
         "bytes, more than the 16777216 bytes read", Pick::kPicked},
        {"meta.json only as a folder entry", fixtures::raw_zip({{"meta.json/", "", false, 0x10}}).bytes,
         Meta::kOpenError, "There is no item named 'meta.json'", Pick::kNoScene},
        {"meta.json with the folder attribute", fixtures::raw_zip({{"meta.json", "", false, 0x10}}).bytes,
         Meta::kParseError, "unexpected end of input", Pick::kNoScene},
        {"meta.json twice: the first counts",
         fixtures::raw_zip({{"meta.json", kMeta}, {"meta.json", kOtherMeta}}).bytes, Meta::kRead, "", Pick::kNoScene},
        {"meta.json twice, the other way round: the first counts",
         fixtures::raw_zip({{"meta.json", kOtherMeta}, {"meta.json", kMeta}}).bytes, Meta::kReadOther, "",
         Pick::kNoScene},
        {"meta.json a top-level list", fixtures::raw_zip({{"meta.json", "[1]"}}).bytes, Meta::kPassFails, "",
         Pick::kNoScene},
        {"meta.json nested 100000 levels deep",
         fixtures::raw_zip({{"meta.json", "{\"dependencies\":{\"Dep.Good.1\":" + std::string(100000, '[') +
                                              std::string(100000, ']') + "}}"}})
             .bytes,
         Meta::kRead, "", Pick::kNoScene},
    };

    for (const Case& c : cases) {
        Installation s;
        const std::string bad = platform::join(s.vam, "AddonPackages", "Bad.Pkg.1.var");
        fixtures::write_file(bad, c.bytes);
        fixtures::write_package(platform::join(s.vam, "AddonPackages", "Dep.Good.1.var"));
        fixtures::write_package(platform::join(s.vam, "AddonPackages", "Dep.Other.1.var"));
        fixtures::write_file(platform::join(s.vam, "AddonPackagesFilePrefs", "Bad.Pkg.1", "x.fav"));
        const auto before = fixtures::snapshot_main(s.vam);

        // create-thin, in copy mode so that link counts stay as they were.
        const fixtures::RunOutput created = s.run({"--cli-mode", "create-thin", "--payload-path",
                                                   s.payload(R"({"selected_var_files_var":["Bad.Pkg.1.var"]})")});
        const std::string log = s.log_text();
        if (c.meta == Meta::kPassFails) {
            check_outcome(created, failure("Find dependencies error: "), c.name);
            EXPECT_FALSE(platform::entry_exists(s.thin)) << c.name;
        } else {
            check_outcome(created, success(), c.name);
            json placed = created.result()["data"]["all_vars"];
            std::sort(placed.begin(), placed.end());
            json expected = {"Bad.Pkg.1.var"};
            if (c.meta == Meta::kRead) expected.push_back("Dep.Good.1.var");
            if (c.meta == Meta::kReadOther) expected.push_back("Dep.Other.1.var");
            EXPECT_EQ(placed, expected) << c.name;
            EXPECT_EQ(fixtures::read_file(platform::join(s.thin, "AddonPackages", "Bad.Pkg.1.var")), c.bytes) << c.name;
            const std::string line = c.meta == Meta::kOpenError    ? "ERROR - Error opening meta.json of " + bad + " ("
                                     : c.meta == Meta::kParseError ? "ERROR - Error parsing meta.json of " + bad + " ("
                                                                   : "";
            if (line.empty()) {
                EXPECT_EQ(log.find("ERROR - "), std::string::npos) << c.name << "\n" << log;
            } else {
                const auto at = log.find(line);
                EXPECT_NE(at, std::string::npos) << c.name << "\n" << log;
                if (at != std::string::npos) {
                    const std::string record = log.substr(at, log.find('\n', at) - at);
                    EXPECT_NE(record.find(c.error_text), std::string::npos) << c.name << "\n" << record;
                }
            }
        }

        // get-var-list with a pick of one favourite that holds a scene.
        const fixtures::RunOutput listed = s.run({"--cli-mode", "get-var-list", "--include-favorites", "--payload-path",
                                                  s.payload(R"({"n_random_favs":1})")});
        check_outcome(listed, success(), c.name + " (get-var-list)");
        EXPECT_EQ(listed.result()["data"]["favorites"], c.pick == Pick::kPicked ? json{"Bad.Pkg.1.var"} : json::array())
            << c.name;
        EXPECT_EQ(s.log_text().find("ERROR - Error when opening Bad.Pkg.1.var finding scenes: ") != std::string::npos,
                  c.pick == Pick::kUnreadable)
            << c.name << "\n"
            << s.log_text();

        EXPECT_EQ(changes_to_main(before, s.vam), "") << c.name;
    }
}
