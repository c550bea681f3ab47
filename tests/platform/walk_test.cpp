// The walk with threads that open and list sub-folders ahead tells its
// visitor exactly what the walk on one thread tells it, in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "fixtures/capabilities.hpp"
#include "fixtures/fixtures.hpp"
#include "platform/fs.hpp"
#include "platform/walk.hpp"

using namespace fixtures;

namespace {

// Writes down every call, and enters folders in an order of its own: by
// name, backwards where `reverse`, leaving out names that begin with "x".
// It stops after `stop_after` folders when that is not zero.
class Recorder final : public platform::WalkVisitor {
public:
    Recorder(bool reverse, std::size_t stop_after) : reverse_(reverse), stop_after_(stop_after) {}

    std::vector<std::size_t> visit(platform::WalkFolder& folder,
                                   const std::vector<platform::WalkEntry>& entries) override {
        ++visited_;
        std::vector<std::size_t> order;
        for (const auto& entry : entries) {
            if (!entry.name.starts_with("x")) order.push_back(entry.position);
        }
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return reverse_ ? entries[b].name < entries[a].name : entries[a].name < entries[b].name;
        });
        std::string line = "visit " + folder.path() + ":";
        for (const std::size_t position : order) line += " " + std::string(entries[position].name);
        calls.push_back(line);
        return order;
    }
    void take(platform::WalkFolder& folder, const platform::WalkEntry& entry) override {
        calls.push_back("take " + folder.path() + " " + std::string(entry.name));
    }
    void done(platform::WalkFolder& parent, platform::WalkFolder& child, const platform::WalkEntry&) override {
        calls.push_back("done " + parent.path() + " " + child.path());
    }
    void loop(const std::string& path) override { calls.push_back("loop " + path); }
    bool keep_going() const override { return stop_after_ == 0 || visited_ < stop_after_; }

    std::vector<std::string> calls;

private:
    bool reverse_;
    std::size_t stop_after_;
    std::size_t visited_ = 0;
};

}  // namespace

TEST(Walk, ListingAheadOnThreadsTellsTheVisitorWhatOneThreadTellsIt) {
    TempDir tmp;
    const std::string root = tmp / "root";
    // More sub-folders than are listed ahead at once, some of them nested
    // deeply, some left out by the visitor, and files between them.
    for (int i = 0; i < 80; ++i) {
        const std::string sub = std::string("root\\") + (i % 9 == 0 ? "x" : "s") + std::to_string(i);
        write_file(tmp / (sub + "\\a.var"));
        for (int j = 0; j < i % 4; ++j) write_file(tmp / (sub + "\\in" + std::to_string(j) + "\\b.var"));
        if (i % 10 == 3) {
            std::string deep = sub;
            for (int d = 0; d < 7; ++d) write_file(tmp / ((deep += "\\d" + std::to_string(d)) + "\\c.var"));
        }
        write_file(tmp / ("root\\f" + std::to_string(i) + ".var"));
    }
    make_dirs(tmp / "root\\empty");
    const bool links = can_make_junction();
    if (links) {
        platform::make_junction(root, tmp / "root\\s5\\back_to_root");  // a loop
        platform::make_junction(tmp / "root\\s13", tmp / "root\\s7\\alias");
        platform::make_junction(tmp / "elsewhere", tmp / "root\\s21\\elsewhere");
        write_file(tmp / "elsewhere\\e.var");
    }

    for (const auto links_policy : {platform::LinkPolicy::follow, platform::LinkPolicy::skip}) {
        for (const bool reverse : {false, true}) {
            for (const std::size_t stop_after : {std::size_t{0}, std::size_t{45}}) {
                std::vector<std::string> one;
                for (const std::size_t threads : {1, 2, 8}) {
                    platform::WalkOptions options{links_policy};
                    options.threads = threads;
                    Recorder recorder(reverse, stop_after);
                    platform::walk(root, options, recorder);
                    if (threads == 1) {
                        one = recorder.calls;
                        ASSERT_GT(one.size(), stop_after == 0 ? 400u : 100u);
                    } else {
                        ASSERT_EQ(recorder.calls, one) << threads << " threads, reverse " << reverse << ", stop after "
                                                       << stop_after << ", links " << links;
                    }
                }
            }
        }
    }
}
