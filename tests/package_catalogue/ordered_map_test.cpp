// The insertion-ordered map that the tests' plain catalogue is made of:
// order, replacement in place, lookups through growth, and copies that stand
// on their own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "package_catalogue/ordered_map.hpp"

namespace package_catalogue {
namespace {

// Keys come back in the order the map's own iteration yields them, so comparing the result checks
// order as well as content.
std::vector<std::string> keys(const OrderedMap<int>& map) {
    std::vector<std::string> result;
    for (const auto& [key, value] : map) result.push_back(key);
    return result;
}

TEST(OrderedMap, KeepsInsertionOrderAndReplacesInPlace) {
    OrderedMap<int> map;
    EXPECT_EQ(map.find("a"), nullptr);
    map.set("b", 1);
    map.set("a", 2);
    map.set("a long key that does not fit in the string itself", 3);
    // This second set of "b" comes after two other keys. The value changes from 1 to 4, but "b"
    // stays first in the order and the size does not grow.
    map.set("b", 4);
    EXPECT_EQ(keys(map), (std::vector<std::string>{"b", "a", "a long key that does not fit in the string itself"}));
    ASSERT_NE(map.find("b"), nullptr);
    EXPECT_EQ(*map.find("b"), 4);
    EXPECT_TRUE(map.contains("a"));
    EXPECT_FALSE(map.contains("c"));
    // The empty string is an ordinary key: absent until it is set, then counted like the others.
    // It is the fourth entry, after "b", "a" and the long key.
    EXPECT_FALSE(map.contains(""));
    map.set("", 5);
    EXPECT_EQ(*map.find(""), 5);
    EXPECT_EQ(map.size(), 4u);
}

TEST(OrderedMap, FindsEveryKeyThroughGrowthAndValuesStayPut) {
    OrderedMap<int> map;
    map.set("first", -1);
    // This pointer is taken before 5000 more keys go in. Callers may hold such a pointer across
    // insertions, so the later lookup must give the same address.
    const int* first = map.find("first");
    for (int i = 0; i < 5000; ++i) map.set("Creator.Package_" + std::to_string(i) + ".var", i);
    EXPECT_EQ(map.find("first"), first);  // values do not move while keys come in
    for (int i = 0; i < 5000; ++i) {
        const int* value = map.find("Creator.Package_" + std::to_string(i) + ".var");
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(*value, i);
    }
    EXPECT_EQ(map.find("Creator.Package_5000.var"), nullptr);
    OrderedMap<int> reserved;
    reserved.reserve(100);
    // The remainder makes 150 distinct keys, each set twice. Key "7" gets 7 at i = 7 and 157 at i
    // = 157, so the later value stands. Going past the reserved 100 must work too.
    for (int i = 0; i < 300; ++i) reserved.set(std::to_string(i % 150), i);
    EXPECT_EQ(reserved.size(), 150u);
    EXPECT_EQ(*reserved.find("7"), 157);
}

TEST(OrderedMap, CopiesAnswerForThemselves) {
    auto original = std::make_unique<OrderedMap<int>>();
    for (int i = 0; i < 100; ++i) original->set("key number " + std::to_string(i), i);
    OrderedMap<int> copy = *original;
    OrderedMap<int> assigned;
    // The target holds an entry of its own, so assignment has to replace the old content, not
    // merge into it.
    assigned.set("old", 1);
    assigned = *original;
    // The change and the destruction both come after copying. A copy that still leaned on the
    // original's storage would show 333 here or read freed memory.
    original->set("key number 3", 333);
    original.reset();
    for (const OrderedMap<int>* map : {&copy, &assigned}) {
        EXPECT_EQ(map->size(), 100u);
        EXPECT_EQ(*map->find("key number 3"), 3);
        EXPECT_EQ(map->find("old"), nullptr);
    }
    OrderedMap<int> moved = std::move(copy);
    EXPECT_EQ(*moved.find("key number 99"), 99);
}

}  // namespace
}  // namespace package_catalogue
