// The floor's catalogue and closure: a getdents64 walk into the joined text
// of the relpaths and hash maps over it, the requests resolved exact-or-
// latest, and the closure taken from each placed package's meta.json.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "floor_build.hpp"
#include "floor_detail.hpp"

namespace bench {

namespace floor_detail {

[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw FloorError(what + " " + path + ": " + std::strerror(errno));
}

}  // namespace floor_detail

namespace {

using namespace floor_detail;

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::string_view kVar = ".var";

std::string_view after_last_slash(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (path[i - 1] == '/' || path[i - 1] == '\\') return path.substr(i);
    }
    return path;
}

// A var version: its sign and its digits without leading zeros ("0" for
// zero), which is also the decimal text the resolution writes.
struct Version {
    bool negative = false;
    std::string_view digits = "0";
};

bool operator<(const Version& a, const Version& b) {
    if (a.negative != b.negative) return a.negative;
    const int magnitude =
        a.digits.size() != b.digits.size() ? (a.digits.size() < b.digits.size() ? -1 : 1) : a.digits.compare(b.digits);
    return a.negative ? magnitude > 0 : magnitude < 0;
}

// Code points with the Unicode property White_Space.
constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
// The zero of every run of ten decimal digits (general category Nd,
// Unicode 16.0).
constexpr std::array<char32_t, 76> kDigitZeros = {
    0x0030,  0x0660,  0x06F0,  0x07C0,  0x0966,  0x09E6,  0x0A66,  0x0AE6,  0x0B66,  0x0BE6,  0x0C66,  0x0CE6,  0x0D66,
    0x0DE6,  0x0E50,  0x0ED0,  0x0F20,  0x1040,  0x1090,  0x17E0,  0x1810,  0x1946,  0x19D0,  0x1A80,  0x1A90,  0x1B50,
    0x1BB0,  0x1C40,  0x1C50,  0xA620,  0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30,
    0x10D40, 0x11066, 0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0, 0x116D0, 0x116DA, 0x11730,
    0x118E0, 0x11950, 0x11BF0, 0x11C50, 0x11D50, 0x11DA0, 0x11F50, 0x16130, 0x16A60, 0x16AC0, 0x16B50, 0x16D70, 0x1CCF0,
    0x1D7CE, 0x1D7D8, 0x1D7E2, 0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E4F0, 0x1E5F1, 0x1E950, 0x1FBF0};

int digit_of(char32_t c) {
    const auto it = std::upper_bound(kDigitZeros.begin(), kDigitZeros.end(), c);
    if (it == kDigitZeros.begin() || c - *(it - 1) >= 10) return -1;
    return static_cast<int>(c - *(it - 1));
}

bool white_space(char32_t c) { return std::find(kWhiteSpace.begin(), kWhiteSpace.end(), c) != kWhiteSpace.end(); }

// Strict UTF-8 into code points; nothing for bytes that are not UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80                 ? 1
                             : c >= 0xC2 && c <= 0xDF ? 2
                             : c >= 0xE0 && c <= 0xEF ? 3
                             : c >= 0xF0 && c <= 0xF4 ? 4
                                                      : 0;
        if (length == 0 || i + length > text.size()) return std::nullopt;
        char32_t value = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            value = value << 6 | (next & 0x3F);
        }
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        out += value;
        i += length;
    }
    return out;
}

// Stable storage for the few texts that are not views into the joined text.
class Arena {
public:
    std::string_view keep(std::string text) { return kept_.emplace_back(std::move(text)); }

private:
    std::deque<std::string> kept_;
};

// The number rule of version texts: white space, a sign, digits of any
// script with single underscores between them, white space.
std::optional<Version> parse_version(std::string_view text, Arena& arena) {
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        const std::size_t first = text.find_first_not_of('0');
        return Version{false, first == std::string_view::npos ? std::string_view("0") : text.substr(first)};
    }
    const auto decoded = decode_utf8(text);
    if (!decoded) return std::nullopt;
    const std::u32string& s = *decoded;
    std::size_t i = 0;
    while (i < s.size() && white_space(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == U'+' || s[i] == U'-')) negative = s[i++] == U'-';
    std::string digits;
    bool after_digit = false;
    for (; i < s.size(); ++i) {
        if (const int d = digit_of(s[i]); d >= 0) {
            digits += static_cast<char>('0' + d);
            after_digit = true;
        } else if (s[i] == U'_' && after_digit && i + 1 < s.size() && digit_of(s[i + 1]) >= 0) {
            after_digit = false;
        } else {
            break;
        }
    }
    if (digits.empty()) return std::nullopt;
    while (i < s.size() && white_space(s[i])) ++i;
    if (i != s.size()) return std::nullopt;
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return Version{false, "0"};
    return Version{negative, arena.keep(digits.substr(first))};
}

struct VarParts {
    std::string_view varname;
    Version version;
};

// A file name's package name and version; `dotvar` ends in ".var".
VarParts var_parts(std::string_view dotvar, Arena& arena) {
    const std::string_view name_and_version = dotvar.substr(0, dotvar.size() - kVar.size());
    const std::size_t dot = name_and_version.rfind('.');
    std::string_view name, version_text;
    if (dot == std::string_view::npos) {
        // The version text is the whole name; the name all but its last character.
        std::size_t cut = name_and_version.size();
        while (cut > 0 && (static_cast<unsigned char>(name_and_version[cut - 1]) & 0xC0) == 0x80) --cut;
        name = name_and_version.substr(0, cut > 0 ? cut - 1 : 0);
        version_text = name_and_version;
    } else {
        name = name_and_version.substr(0, dot);
        version_text = name_and_version.substr(dot + 1);
    }
    if (version_text == "latest") return {name, Version{true, "1"}};
    if (auto number = parse_version(version_text, arena)) return {name, *number};
    return {name_and_version, Version{}};
}

// The catalogue: every var file's relpath in the joined text "#a#b#...#",
// in the program's scan order.
struct Catalogue {
    struct Entry {
        std::uint32_t offset;  // of the relpath in `text`
        std::uint32_t size;
        std::uint32_t name;  // offset of the file name
    };
    std::string text = "#";
    std::vector<Entry> entries;
    bool names_hold_hash = false;  // a "#" inside a relpath: the joined-text tests need real searches

    std::string_view relpath(std::uint32_t i) const { return {text.data() + entries[i].offset, entries[i].size}; }
    std::string_view dotvar(std::uint32_t i) const {
        return {text.data() + entries[i].name, entries[i].offset + entries[i].size - entries[i].name};
    }
};

// The recursive *.var search as the program makes it: a folder's own var
// files in listing order, then each sub-folder's subtree; names starting
// with "." skipped; links count as what they lead to, and a folder link back
// to a folder above is not entered again; an unlistable folder holds nothing.
class Walk {
public:
    explicit Walk(Catalogue& catalogue) : catalogue_(catalogue), buffer_(1 << 20) {}

    void run(const std::string& root) {
        Fd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd) fail("open", root);
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) fail("stat", root);
        folder(std::move(fd), st);
        if (catalogue_.entries.empty()) catalogue_.text += '#';
    }

private:
    void folder(Fd fd, const struct stat& st) {
        // A folder whose listing fails holds nothing, not even what was listed.
        const std::size_t text_size = catalogue_.text.size(), entry_count = catalogue_.entries.size();
        std::vector<std::string> sub_folders;
        for (;;) {
            const long n = ::getdents64(fd.get(), buffer_.data(), buffer_.size());
            if (n < 0) {
                catalogue_.text.resize(text_size);
                catalogue_.entries.resize(entry_count);
                return;
            }
            if (n == 0) break;
            for (long at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer_.data() + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.') continue;  // ".", ".." and hidden entries alike
                const std::size_t length = std::strlen(name);
                unsigned char type = entry->d_type;
                struct stat target;
                if (type == DT_UNKNOWN) {
                    // Not every file system fills the kind in.
                    type = 0;
                    if (::fstatat(fd.get(), name, &target, AT_SYMLINK_NOFOLLOW) == 0) {
                        type = S_ISREG(target.st_mode)   ? DT_REG
                               : S_ISDIR(target.st_mode) ? DT_DIR
                               : S_ISLNK(target.st_mode) ? DT_LNK
                                                         : 0;
                    }
                }
                if (type == DT_LNK) {
                    type = 0;
                    if (::fstatat(fd.get(), name, &target, 0) == 0) {
                        type = S_ISREG(target.st_mode) ? DT_REG : S_ISDIR(target.st_mode) ? DT_DIR : 0;
                    }
                }
                if (type == DT_REG) {
                    if (length >= kVar.size() &&
                        std::memcmp(name + length - kVar.size(), kVar.data(), kVar.size()) == 0) {
                        add(name, length);
                    }
                } else if (type == DT_DIR) {
                    sub_folders.emplace_back(name, length);
                }
            }
        }
        ancestors_.push_back({st.st_dev, st.st_ino});
        for (const std::string& name : sub_folders) {
            Fd child(::openat(fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!child) continue;
            struct stat child_st;
            if (::fstat(child.get(), &child_st) != 0) continue;
            const std::pair<dev_t, ino_t> identity{child_st.st_dev, child_st.st_ino};
            if (std::find(ancestors_.begin(), ancestors_.end(), identity) != ancestors_.end()) continue;
            const std::size_t prefix_size = prefix_.size();
            prefix_ += name;
            prefix_ += '/';
            folder(std::move(child), child_st);
            prefix_.resize(prefix_size);
        }
        ancestors_.pop_back();
    }

    void add(const char* name, std::size_t length) {
        std::string& text = catalogue_.text;
        const std::uint32_t offset = static_cast<std::uint32_t>(text.size());
        text += prefix_;
        text.append(name, length);
        text += '#';
        if (std::memchr(name, '#', length) || prefix_.find('#') != std::string::npos) catalogue_.names_hold_hash = true;
        catalogue_.entries.push_back({offset, static_cast<std::uint32_t>(prefix_.size() + length),
                                      offset + static_cast<std::uint32_t>(prefix_.size())});
    }

    Catalogue& catalogue_;
    std::vector<char> buffer_;
    std::string prefix_;
    std::vector<std::pair<dev_t, ino_t>> ancestors_;
};

struct DotvarKey {
    const Catalogue* catalogue;
    std::string_view operator()(std::uint32_t i) const { return catalogue->dotvar(i); }
};

struct Latest {
    std::string_view varname;
    Version version;
};
struct LatestKey {
    const std::vector<Latest>* latest;
    std::string_view operator()(std::uint32_t i) const { return (*latest)[i].varname; }
};

// The catalogue's maps: file name to the entry of its last occurrence, and,
// for the resolution, package name to its greatest version.
class Maps {
public:
    Maps(const Catalogue& catalogue, bool latest)
        : catalogue_(catalogue), by_dotvar_(DotvarKey{&catalogue}), latest_by_name_(LatestKey{&latest_}) {
        const std::uint32_t count = static_cast<std::uint32_t>(catalogue.entries.size());
        by_dotvar_.reserve(count);
        if (latest) first_occurrences_.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto [slot, added] = by_dotvar_.insert(catalogue.dotvar(i), i);
            if (!added) *slot = i;
            if (added && latest) first_occurrences_.push_back(i);
        }
        if (!latest) return;
        latest_.reserve(first_occurrences_.size());
        latest_by_name_.reserve(first_occurrences_.size());
        for (const std::uint32_t i : first_occurrences_) {
            VarParts parts = var_parts(catalogue.dotvar(i), arena_);
            latest_.push_back({parts.varname, parts.version});
            const auto [slot, added] =
                latest_by_name_.insert(parts.varname, static_cast<std::uint32_t>(latest_.size() - 1));
            if (added) continue;
            latest_.pop_back();
            if (latest_[*slot].version < parts.version) latest_[*slot].version = parts.version;
        }
    }

    std::uint32_t entry_of(std::string_view dotvar) const {
        const std::uint32_t* i = by_dotvar_.find(dotvar);
        return i ? *i : kNone;
    }

    // "#dotvar#" in the joined text of the distinct file names.
    bool is_exact(std::string_view dotvar) {
        if (!catalogue_.names_hold_hash && dotvar.find('#') == std::string_view::npos) {
            return dotvar.empty() ? catalogue_.entries.empty() : entry_of(dotvar) != kNone;
        }
        if (dotvar_text_.empty()) {
            dotvar_text_.push_back('#');
            for (const std::uint32_t i : first_occurrences_) {
                dotvar_text_ += catalogue_.dotvar(i);
                dotvar_text_ += '#';
            }
            if (catalogue_.entries.empty()) dotvar_text_ += '#';
        }
        std::string needle;
        needle.reserve(dotvar.size() + 2);
        needle += '#';
        needle += dotvar;
        needle += '#';
        return dotvar_text_.find(needle) != std::string::npos;
    }

    // Exact-or-latest: the entry that a reference resolves to, or kNone.
    std::uint32_t resolve(std::string_view reference) {
        const std::string_view dotvar = after_last_slash(reference);
        if (is_exact(dotvar)) return entry_of(dotvar);
        if (!dotvar.ends_with(kVar)) throw FloorError("ERROR: Invalid var string: " + std::string(reference));
        const VarParts parts = var_parts(dotvar, arena_);
        const std::uint32_t* latest = latest_by_name_.find(parts.varname);
        if (!latest) return kNone;
        const Version& version = latest_[*latest].version;
        name_.assign(parts.varname);
        name_ += '.';
        if (version.negative) name_ += '-';
        name_ += version.digits;
        name_ += kVar;
        return entry_of(name_);
    }

private:
    const Catalogue& catalogue_;
    IndexTable<DotvarKey> by_dotvar_;
    std::vector<std::uint32_t> first_occurrences_;  // each distinct file name once, in scan order
    std::vector<Latest> latest_;
    IndexTable<LatestKey> latest_by_name_;
    Arena arena_;
    std::string dotvar_text_;
    std::string name_;
};

// What one dependency name comes to, found once however many packages name it.
struct Dependency {
    std::string_view name;
    std::uint32_t target = kNone;  // the entry its name resolves to
    // Whether its expression occurs in the joined text: 1 yes, 0 no, -1 not
    // searched yet.
    int available = -1;
};
struct DependencyKey {
    const std::deque<Dependency>* dependencies;
    std::string_view operator()(std::uint32_t i) const { return (*dependencies)[i].name; }
};

// Every ".latest" turned into ".", as the program searches for it.
std::string expression_of(std::string_view name) {
    std::string expression;
    expression.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        if (name.compare(i, 7, ".latest") == 0) {
            expression += '.';
            i += 7;
        } else {
            expression += name[i++];
        }
    }
    return expression;
}

// Which of `patterns` occur in `text`: the short ones by memmem each, the
// others in one pass that looks up every position's next eight bytes in a
// filter and a table of the patterns' first eight bytes.
std::vector<char> occurring(std::string_view text, const std::vector<std::string>& patterns) {
    std::vector<char> found(patterns.size());
    std::vector<std::pair<std::uint64_t, std::uint32_t>> long_ones;  // first eight bytes, pattern
    for (std::uint32_t p = 0; p < patterns.size(); ++p) {
        const std::string& pattern = patterns[p];
        if (pattern.size() < 8) {
            found[p] = ::memmem(text.data(), text.size(), pattern.data(), pattern.size()) != nullptr;
            continue;
        }
        std::uint64_t head;
        std::memcpy(&head, pattern.data(), 8);
        long_ones.push_back({head, p});
    }
    if (long_ones.empty() || text.size() < 8) return found;
    std::sort(long_ones.begin(), long_ones.end());
    constexpr int kFilterBits = 16;
    std::vector<std::uint64_t> filter((1u << kFilterBits) / 64);
    const auto slot = [](std::uint64_t word) {
        return static_cast<std::uint32_t>((word * 0x9E3779B97F4A7C15ULL) >> (64 - kFilterBits));
    };
    for (const auto& [head, p] : long_ones) filter[slot(head) >> 6] |= 1ULL << (slot(head) & 63);
    std::size_t left = long_ones.size();
    const char* data = text.data();
    for (std::size_t i = 0; i + 8 <= text.size() && left > 0; ++i) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        const std::uint32_t s = slot(word);
        if (!(filter[s >> 6] >> (s & 63) & 1)) continue;
        auto it = std::lower_bound(long_ones.begin(), long_ones.end(), std::make_pair(word, std::uint32_t{0}));
        for (; it != long_ones.end() && it->first == word; ++it) {
            const std::string& pattern = patterns[it->second];
            if (found[it->second] || i + pattern.size() > text.size()) continue;
            if (std::memcmp(data + i + 8, pattern.data() + 8, pattern.size() - 8) == 0) {
                found[it->second] = 1;
                --left;
            }
        }
    }
    return found;
}

// The closure. With every taken-up package placed (the command's default)
// it is the least set that holds the resolved requests and, for each of its
// packages and each available dependency name, that name's resolution: the
// same set that the program's passes reach, in whatever order it is made. So
// a name's availability is asked only when its resolution is not placed
// already, first by the cheap proof (the expression occurs in the
// resolution's own relpath), and only names still open when nothing else is
// left get a real search of the joined text.
class Closure {
public:
    Closure(const std::string& addon, const Catalogue& catalogue, Maps& maps, bool exclude_missing)
        : catalogue_(catalogue),
          maps_(maps),
          exclude_missing_(exclude_missing),
          taken_(catalogue.entries.size()),
          placed_(catalogue.entries.size()),
          requested_(catalogue.entries.size()),
          addon_(::open(addon.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          by_name_(DependencyKey{&dependencies_}) {
        if (!addon_) fail("open", addon);
    }

    void run(const std::vector<std::string>& requests) {
        // Every request resolves before any package is read: a bad one ends
        // the command before anything is built.
        std::vector<std::uint32_t> resolved;
        resolved.reserve(requests.size());
        for (const std::string& request : requests) resolved.push_back(maps_.resolve(request));
        for (const std::uint32_t i : resolved) {
            if (i == kNone) continue;
            requested_[i] = 1;
            take_up(i);
        }
        while (!queue_.empty()) {
            while (!queue_.empty()) {
                const std::uint32_t i = queue_.back();
                queue_.pop_back();
                analyse(i);
            }
            settle_open_names();
        }
    }

    const std::vector<char>& placed() const { return placed_; }

private:
    void take_up(std::uint32_t i) {
        if (taken_[i]) return;
        taken_[i] = 1;
        if (!exclude_missing_) placed_[i] = 1;
        queue_.push_back(i);
    }

    void link(std::uint32_t target) {
        placed_[target] = 1;
        take_up(target);
    }

    std::uint32_t dependency(std::string_view name) {
        const std::uint32_t* found = by_name_.find(name);
        if (found) return *found;
        const std::uint32_t index = static_cast<std::uint32_t>(dependencies_.size());
        Dependency& d = dependencies_.emplace_back();
        d.name = arena_.keep(std::string(name));
        file_name_.assign(name);
        file_name_ += kVar;
        d.target = maps_.resolve(file_name_);
        if (d.target != kNone) {
            const std::string expression = expression_of(name);
            if (catalogue_.relpath(d.target).find(expression) != std::string_view::npos) d.available = 1;
        }
        by_name_.insert(d.name, index);
        return index;
    }

    bool search(Dependency& d) {
        if (d.available < 0) {
            const std::string expression = expression_of(d.name);
            d.available = ::memmem(catalogue_.text.data(), catalogue_.text.size(), expression.data(),
                                   expression.size()) != nullptr;
        }
        return d.available == 1;
    }

    void analyse(std::uint32_t i) {
        const std::string_view relpath = catalogue_.relpath(i);
        Fd fd(::openat(addon_.get(), std::string(relpath).c_str(), O_RDONLY | O_CLOEXEC));
        if (fd && reader_.read(fd.get(), bytes_)) {
            switch (dependency_names(bytes_, names_, scratch_)) {
                case MetaOutcome::names:
                    break;
                case MetaOutcome::unparsable:
                    names_.clear();
                    break;
                case MetaOutcome::not_object:
                    throw FloorError("meta.json of " + std::string(relpath) + " holds no object");
                case MetaOutcome::invalid_dependencies:
                    throw FloorError("Invalid \"dependencies\" in meta.json of " + std::string(relpath));
            }
        } else {
            names_.clear();  // unreadable: a package without dependencies
        }
        // With --exclude-vars-missing-deps a requested package's own missing
        // names decide whether it is placed, so they are all searched.
        const bool decides = exclude_missing_ && requested_[i];
        bool missing = false;
        for (const std::string_view name : names_) {
            const std::uint32_t k = dependency(name);
            Dependency& d = dependencies_[k];
            if (decides) {
                if (!search(d)) {
                    missing = true;
                    continue;
                }
                if (d.target != kNone) link(d.target);
                continue;
            }
            if (d.target == kNone || placed_[d.target]) continue;
            if (d.available == 1) {
                link(d.target);
            } else if (d.available < 0) {
                open_.push_back(k);
            }
        }
        if (exclude_missing_ && !(requested_[i] && missing)) placed_[i] = 1;
    }

    // The names still open whose resolution is not placed yet, searched
    // together in one pass over the joined text.
    void settle_open_names() {
        constexpr int kQueued = -2;
        std::vector<std::uint32_t> open;
        open.swap(open_);
        std::vector<std::uint32_t> pending;
        for (const std::uint32_t k : open) {
            Dependency& d = dependencies_[k];
            if (placed_[d.target] || d.available == kQueued) continue;
            if (d.available < 0) {
                d.available = kQueued;
                pending.push_back(k);
            }
        }
        std::vector<std::string> expressions;
        expressions.reserve(pending.size());
        for (const std::uint32_t k : pending) expressions.push_back(expression_of(dependencies_[k].name));
        const std::vector<char> found = occurring(catalogue_.text, expressions);
        for (std::size_t p = 0; p < pending.size(); ++p) {
            Dependency& d = dependencies_[pending[p]];
            d.available = found[p] != 0;
            if (found[p] && !placed_[d.target]) link(d.target);
        }
    }

    const Catalogue& catalogue_;
    Maps& maps_;
    bool exclude_missing_;
    std::vector<char> taken_, placed_, requested_;
    Fd addon_;
    std::vector<std::uint32_t> queue_;
    std::deque<Dependency> dependencies_;
    IndexTable<DependencyKey> by_name_;
    std::vector<std::uint32_t> open_;
    Arena arena_;
    MetaReader reader_;
    std::string bytes_, scratch_, file_name_;
    std::vector<std::string_view> names_;
};

std::string addon_of(const std::string& vam) { return vam + "/AddonPackages"; }

std::string read_whole(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) fail("open", path);
    std::string text;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("read", path);
        if (n == 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace

FloorResult floor_walk(const FloorOptions& options) {
    Catalogue catalogue;
    Walk(catalogue).run(addon_of(options.vam));
    const Maps maps(catalogue, false);
    FloorResult result;
    result.catalogue = catalogue.entries.size();
    return result;
}

FloorResult floor_favourites(const FloorOptions& options) {
    Catalogue catalogue;
    Walk(catalogue).run(addon_of(options.vam));
    const Maps maps(catalogue, false);
    FloorResult result;
    result.catalogue = catalogue.entries.size();
    // Each package folder that holds a ".fav" file somewhere below it names
    // a candidate; the candidates that are file names of the catalogue count.
    std::vector<char> seen(catalogue.entries.size());
    for (const std::string& folder :
         floor_build::folders_with_favourite_markers(options.vam + "/AddonPackagesFilePrefs")) {
        const std::uint32_t i = maps.entry_of(folder + ".var");
        if (i != kNone && !seen[i]) {
            seen[i] = 1;
            ++result.favourites;
        }
    }
    return result;
}

FloorResult floor_create_thin(const FloorOptions& options) {
    std::vector<std::string> requests;
    if (!options.payload.empty()) {
        requests = payload_requests(read_whole(options.payload), options.payload);
        if (::unlink(options.payload.c_str()) != 0) fail("remove", options.payload);
    }
    Catalogue catalogue;
    const std::string addon = addon_of(options.vam);
    Walk(catalogue).run(addon);
    Maps maps(catalogue, true);
    Closure closure(addon, catalogue, maps, options.exclude_vars_missing_deps);
    closure.run(requests);

    FloorResult result;
    result.catalogue = catalogue.entries.size();
    std::vector<std::string_view> placed;
    for (std::uint32_t i = 0; i < catalogue.entries.size(); ++i) {
        if (closure.placed()[i]) placed.push_back(catalogue.relpath(i));
    }
    floor_build::build_thin(options, placed);
    result.placed.assign(placed.begin(), placed.end());
    return result;
}

FloorResult floor_delete_thin(const FloorOptions& options) {
    Catalogue catalogue;
    Walk(catalogue).run(addon_of(options.vam));
    FloorResult result;
    result.catalogue = catalogue.entries.size();
    floor_build::remove_thin(options.thin);
    return result;
}

}  // namespace bench
