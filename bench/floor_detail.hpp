// The floor's parts, shared by its sources and nothing else.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "floor.hpp"

namespace bench::floor_detail {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// The error of the last failed call, naming what was done and to what.
[[noreturn]] void fail(const std::string& what, const std::string& path);

// Eight bytes at a time; good enough for names of packages.
inline std::uint64_t hash_bytes(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
    while (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
        h ^= h >> 32;
        p += 8;
        n -= 8;
    }
    std::uint64_t word = 0;
    std::memcpy(&word, p, n);
    h = (h ^ word) * 0xC4CEB9FE1A85EC53ULL;
    return h ^ (h >> 29);
}

// An open-addressing table of 32-bit values whose keys live elsewhere:
// `key_of(value)` gives a value's key. The keys are compared in full.
template <class KeyOf>
class IndexTable {
public:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

    explicit IndexTable(KeyOf key_of) : key_of_(key_of) {}

    void reserve(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < count * 2) capacity *= 2;
        if (capacity > slots_.size()) rehash(capacity);
    }
    std::size_t size() const { return size_; }

    // The slot's value for `key`, and whether `value` was entered for it now.
    std::pair<std::uint32_t*, bool> insert(std::string_view key, std::uint32_t value) {
        if ((size_ + 1) * 2 > slots_.size()) rehash(slots_.empty() ? 16 : slots_.size() * 2);
        const std::uint64_t h = hash_bytes(key);
        const std::uint32_t tag = static_cast<std::uint32_t>(h >> 32);
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.value == kEmpty) {
                slot = {tag, value};
                ++size_;
                return {&slot.value, true};
            }
            if (slot.tag == tag && key_of_(slot.value) == key) return {&slot.value, false};
        }
    }

    const std::uint32_t* find(std::string_view key) const {
        if (slots_.empty()) return nullptr;
        const std::uint64_t h = hash_bytes(key);
        const std::uint32_t tag = static_cast<std::uint32_t>(h >> 32);
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.value == kEmpty) return nullptr;
            if (slot.tag == tag && key_of_(slot.value) == key) return &slot.value;
        }
    }

private:
    struct Slot {
        std::uint32_t tag;
        std::uint32_t value;
    };

    void rehash(std::size_t capacity) {
        std::vector<Slot> old(capacity, Slot{0, kEmpty});
        old.swap(slots_);
        mask_ = capacity - 1;
        for (const Slot& slot : old) {
            if (slot.value == kEmpty) continue;
            const std::uint64_t h = hash_bytes(key_of_(slot.value));
            std::size_t i = h & mask_;
            while (slots_[i].value != kEmpty) i = (i + 1) & mask_;
            slots_[i] = slot;
        }
    }

    KeyOf key_of_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

// Reads the root member "meta.json" of the package open at `fd`: the end
// record, the central directory and the member by pread (one read, for a
// package of up to 16 KiB), a raw inflate, the CRC compared. Returns false when the archive or the member cannot be
// read (the program then takes the package as one without dependencies).
class MetaReader {
public:
    MetaReader();
    ~MetaReader();
    MetaReader(const MetaReader&) = delete;
    MetaReader& operator=(const MetaReader&) = delete;
    bool read(int fd, std::string& out);

private:
    bool inflate_member(const unsigned char* data, std::size_t compressed, std::size_t size, std::string& out);
    z_stream stream_{};
    std::vector<unsigned char> head_, tail_;  // what was read from the start and from the end
    std::uint64_t tail_base_ = 0;
};

// What a package's meta.json yields.
enum class MetaOutcome {
    names,                 // `names` holds its dependency names (perhaps none)
    unparsable,            // not JSON (or not UTF-8): a package without dependencies
    not_object,            // JSON whose top level is no object: the command fails
    invalid_dependencies,  // "dependencies" is true, a non-zero number or an array with a non-text
};

// The dependency names of a meta.json document: its whole text checked as
// strict JSON (one leading byte-order mark dropped), the keys (or elements,
// or characters) of its top-level "dependencies" taken. `names` views point
// into `bytes` or into `scratch`.
MetaOutcome dependency_names(std::string_view bytes, std::vector<std::string_view>& names, std::string& scratch);

// The create-thin payload's requests: the texts of "favorites_var",
// "default_plugins_var" and "selected_var_files_var". Throws FloorError on a
// payload the program would refuse, and on a random pick of favourites,
// which the floor does not make.
std::vector<std::string> payload_requests(std::string_view text, const std::string& path);

}  // namespace bench::floor_detail
