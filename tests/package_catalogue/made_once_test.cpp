// The catalogue's parts made at their first use: once, from any thread, and
// again after a make that failed.
#include "package_catalogue/made_once.hpp"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace package_catalogue {
namespace {

std::atomic<int> made{0};

// Made from a number; fails for a negative one.
struct Part {
    explicit Part(int value) : value(value) {
        if (value < 0) throw std::runtime_error("no part");
        ++made;
    }
    int value;
};

TEST(MadeOnce, MadeAtTheFirstGetAndKeptAfter) {
    made = 0;
    const MadeOnce<Part> part;
    EXPECT_EQ(made, 0);
    EXPECT_EQ(part.get(7).value, 7);
    EXPECT_EQ(part.get(8).value, 7);  // what later calls would make it from counts no more
    EXPECT_EQ(made, 1);
}

TEST(MadeOnce, AMakeThatThrowsLeavesItToBeMadeAgain) {
    // Several in a row: a failed make must hold no lock that the next waits for.
    made = 0;
    for (int i = 0; i < 3; ++i) {
        const MadeOnce<Part> part;
        EXPECT_THROW(part.get(-1), std::runtime_error);
        EXPECT_THROW(part.get(-2), std::runtime_error);
        EXPECT_EQ(part.get(i).value, i);
    }
    EXPECT_EQ(made, 3);
}

TEST(MadeOnce, ManyThreadsAskingAtOnceGetOnePart) {
    made = 0;
    const MadeOnce<Part> part;
    std::vector<const Part*> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { seen[t] = &part.get(t); });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(made, 1);
    for (const Part* p : seen) EXPECT_EQ(p, seen[0]);
}

}  // namespace
}  // namespace package_catalogue
