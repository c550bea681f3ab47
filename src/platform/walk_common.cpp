#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/detail/walk_tree.hpp"
#include "platform/paths.hpp"
#include "platform/walk.hpp"

namespace platform {

void WalkVisitor::unlistable(const std::string&, const FsError& error) { throw error; }

void WalkVisitor::loop(const std::string& path) {
    throw FsError("A folder link leads back to a folder above it: '" + path + "' (walk)");
}

namespace detail {

namespace {

// A sub-folder to open and list ahead of the visit, and what that gave.
struct Ahead {
    enum : int { kQueued, kListing, kListed, kGiven };
    std::atomic<int> state{kQueued};
    OpenFolder* parent = nullptr;
    WalkEntry entry{};  // its name points into the parent's listing
    std::string path;
    bool follow = false;
    bool refuse_mount_points = false;
    // What opening and listing gave: the folder with its entries; or no
    // folder and why; or the folder and why it could not be listed; or what
    // else was thrown (a refused mount point), to be thrown where the walk
    // reaches it.
    std::unique_ptr<OpenFolder> folder;
    std::vector<WalkEntry> entries;
    std::optional<FsError> open_failure;
    std::optional<FsError> list_failure;
    std::exception_ptr thrown;

    void open_and_list() {
        try {
            folder = parent->open_folder(entry, path, follow, refuse_mount_points, open_failure);
            if (!folder) return;
            try {
                entries = folder->list();
            } catch (const FsError& error) {
                list_failure = error;
            }
        } catch (...) {
            thrown = std::current_exception();
        }
    }
};

// The threads that open and list sub-folders ahead of the walk. At most
// kMostOpen folders are held open ahead, kMostAheadInAFolder of them from one
// folder's entries, so that a deep tree's lower folders get threads too.
class ListsAhead {
public:
    static constexpr std::size_t kMostOpen = 96;
    static constexpr std::size_t kMostAheadInAFolder = 32;

    explicit ListsAhead(std::size_t threads) : wanted_(threads) {}

    ~ListsAhead() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        queued_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    ListsAhead(const ListsAhead&) = delete;
    ListsAhead& operator=(const ListsAhead&) = delete;

    // Starts the threads, the first time a folder has sub-folders to enter:
    // a walk of files only starts none. False when none are to be had.
    bool start() {
        if (!started_) {
            started_ = true;
            threads_.reserve(wanted_);  // nothing started yet if this fails
            try {
                for (std::size_t t = 0; t < wanted_; ++t) threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                // Fewer threads to be had: the walk lists the rest itself.
            }
        }
        return !threads_.empty();
    }

    bool room() const { return held_.load(std::memory_order_relaxed) < kMostOpen; }

    void queue(const std::shared_ptr<Ahead>& ahead) {
        // Held from here, queued or not: its folder drops it either way.
        held_.fetch_add(1, std::memory_order_relaxed);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(ahead);
        }
        queued_.notify_one();
    }

    // What opening and listing `ahead` gave, once a thread has done it; done
    // here when no thread has started it yet.
    void take(Ahead& ahead) {
        int queued = Ahead::kQueued;
        if (ahead.state.compare_exchange_strong(queued, Ahead::kListing, std::memory_order_acquire)) {
            ahead.open_and_list();
        } else {
            ahead.state.wait(Ahead::kListing, std::memory_order_acquire);
        }
        ahead.state.store(Ahead::kGiven, std::memory_order_relaxed);
        held_.fetch_sub(1, std::memory_order_relaxed);
    }

    // `ahead` is not wanted after all (the walk ended, or stopped in its
    // folder): not started if it is still queued, else waited for, since its
    // parent closes next.
    void drop(Ahead& ahead) {
        int queued = Ahead::kQueued;
        if (!ahead.state.compare_exchange_strong(queued, Ahead::kGiven, std::memory_order_acquire)) {
            ahead.state.wait(Ahead::kListing, std::memory_order_acquire);
        }
        held_.fetch_sub(1, std::memory_order_relaxed);
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            const std::shared_ptr<Ahead> ahead = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            int queued = Ahead::kQueued;
            if (ahead->state.compare_exchange_strong(queued, Ahead::kListing, std::memory_order_acquire)) {
                ahead->open_and_list();
                ahead->state.store(Ahead::kListed, std::memory_order_release);
                ahead->state.notify_all();
            }
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::shared_ptr<Ahead>> queue_;
    std::atomic<std::size_t> held_{0};  // queued and not yet taken or dropped
    bool stopping_ = false;
    std::size_t wanted_;
    bool started_ = false;
    std::vector<std::thread> threads_;
};

// The sub-folders of one folder that are listed ahead, in the order the walk
// enters them. Those it does not take are dropped when it leaves the folder.
class FolderAhead {
public:
    FolderAhead(ListsAhead* lists, OpenFolder& folder, const std::vector<WalkEntry>& entries,
                std::vector<std::size_t> to_enter, bool follow, bool refuse_mount_points)
        : lists_(lists),
          folder_(folder),
          entries_(entries),
          to_enter_(std::move(to_enter)),
          follow_(follow),
          refuse_mount_points_(refuse_mount_points) {}

    ~FolderAhead() {
        for (const std::shared_ptr<Ahead>& ahead : window_) lists_->drop(*ahead);
    }

    FolderAhead(const FolderAhead&) = delete;
    FolderAhead& operator=(const FolderAhead&) = delete;

    // Queues the next sub-folders, as far as there is room.
    void top_up() {
        while (next_ < to_enter_.size() && window_.size() < ListsAhead::kMostAheadInAFolder && lists_->room()) {
            auto ahead = std::make_shared<Ahead>();
            ahead->parent = &folder_;
            ahead->entry = entries_.at(to_enter_[next_]);
            ahead->path = join(folder_.path(), ahead->entry.name);
            ahead->follow = follow_;
            ahead->refuse_mount_points = refuse_mount_points_;
            window_.push_back(ahead);
            ++next_;
            lists_->queue(ahead);
        }
    }

    // The sub-folder at `position`, opened and listed, if it was queued.
    std::shared_ptr<Ahead> take(std::size_t position) {
        if (window_.empty() || window_.front()->entry.position != position) return nullptr;
        std::shared_ptr<Ahead> ahead = std::move(window_.front());
        window_.pop_front();
        lists_->take(*ahead);
        return ahead;
    }

private:
    ListsAhead* lists_;
    OpenFolder& folder_;
    const std::vector<WalkEntry>& entries_;
    const std::vector<std::size_t> to_enter_;
    std::size_t next_ = 0;  // the first of to_enter_ not yet queued
    bool follow_;
    bool refuse_mount_points_;
    std::deque<std::shared_ptr<Ahead>> window_;  // queued, in the order entered
};

class Tree {
public:
    Tree(const WalkOptions& options, WalkVisitor& visitor) : options_(options), visitor_(visitor) {
        if (options.threads > 1) lists_.emplace(options.threads - 1);
    }

    // The folder `entry` names, open; nothing (after telling the visitor)
    // when it cannot be opened or leads back to one of its ancestors.
    std::unique_ptr<OpenFolder> enter(OpenFolder& parent, const WalkEntry& entry, const std::string& path,
                                      bool follow) {
        std::optional<FsError> failure;
        std::unique_ptr<OpenFolder> child =
            parent.open_folder(entry, path, follow, options_.refuse_mount_points, failure);
        if (!child) {
            visitor_.unlistable(path, *failure);
            return nullptr;
        }
        if (is_ancestor(*child)) {
            visitor_.loop(path);
            return nullptr;
        }
        return child;
    }

    void below(OpenFolder& folder) {
        std::vector<WalkEntry> entries;
        try {
            entries = folder.list();
        } catch (const FsError& error) {
            visitor_.unlistable(folder.path(), error);
            return;
        }
        below_listed(folder, entries);
    }

private:
    bool is_ancestor(const OpenFolder& folder) const {
        return std::find(ancestors_.begin(), ancestors_.end(), folder.identity()) != ancestors_.end();
    }

    bool enters(const WalkEntry& entry) const {
        return entry.kind == WalkEntry::Kind::folder && !(entry.link && options_.links == LinkPolicy::skip);
    }

    void below_listed(OpenFolder& folder, const std::vector<WalkEntry>& entries) {
        const bool follow = options_.links == LinkPolicy::follow;
        ancestors_.push_back(folder.identity());
        const std::vector<std::size_t> order = visitor_.visit(folder, entries);
        std::optional<FolderAhead> ahead;
        if (lists_) {
            std::vector<std::size_t> to_enter;
            for (const std::size_t position : order) {
                if (enters(entries.at(position))) to_enter.push_back(position);
            }
            if (!to_enter.empty() && lists_->start()) {
                ahead.emplace(&*lists_, folder, entries, std::move(to_enter), follow, options_.refuse_mount_points);
                ahead->top_up();
            }
        }
        for (const std::size_t position : order) {
            const WalkEntry& entry = entries.at(position);
            if (!enters(entry)) {
                visitor_.take(folder, entry);
                continue;
            }
            if (!visitor_.keep_going()) break;
            const std::shared_ptr<Ahead> listed = ahead ? ahead->take(position) : nullptr;
            if (ahead) ahead->top_up();
            if (!listed) {
                std::unique_ptr<OpenFolder> child = enter(folder, entry, join(folder.path(), entry.name), follow);
                if (!child) continue;
                below(*child);
                visitor_.done(folder, *child, entry);
                continue;
            }
            // What the walk would have met opening and listing it here.
            if (listed->thrown) std::rethrow_exception(listed->thrown);
            if (!listed->folder) {
                visitor_.unlistable(listed->path, *listed->open_failure);
                continue;
            }
            if (is_ancestor(*listed->folder)) {
                visitor_.loop(listed->path);
                continue;
            }
            if (listed->list_failure) {
                visitor_.unlistable(listed->folder->path(), *listed->list_failure);
            } else {
                below_listed(*listed->folder, listed->entries);
            }
            visitor_.done(folder, *listed->folder, entry);
        }
        ancestors_.pop_back();
    }

    const WalkOptions& options_;
    WalkVisitor& visitor_;
    std::vector<FileIdentity> ancestors_;  // the folders the walk is inside
    std::optional<ListsAhead> lists_;      // destroyed after every folder's FolderAhead
};

}  // namespace

void walk_tree(OpenFolder& parent, const WalkEntry& top, const std::string& root, bool follow_top,
               const WalkOptions& options, WalkVisitor& visitor) {
    Tree tree(options, visitor);
    std::unique_ptr<OpenFolder> folder = tree.enter(parent, top, root, follow_top);
    if (!folder) return;
    tree.below(*folder);
    visitor.done(parent, *folder, top);
}

}  // namespace detail

}  // namespace platform
