// The floor's reading of meta.json: the ZIP structures by pread, zlib's raw
// inflate and crc32, and one strict JSON scan that validates the whole
// document and keeps only the top-level "dependencies".
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "floor_detail.hpp"

namespace bench::floor_detail {

namespace {

// The program refuses a larger description member as unreadable.
constexpr std::uint64_t kMaxMetaSize = std::uint64_t{16} * 1024 * 1024;
// One read from the start holds a small package whole; for a larger one a
// read at its end usually holds the end record and the central directory.
constexpr std::size_t kFirstRead = std::size_t{16} * 1024;
constexpr std::size_t kTailRead = std::size_t{16} * 1024;
constexpr std::size_t kEndRecord = 22;
constexpr std::size_t kLongestTail = kEndRecord + 0xFFFF;  // the end record and the longest comment
constexpr std::string_view kMetaName = "meta.json";

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint64_t u64(const unsigned char* p) { return u32(p) | static_cast<std::uint64_t>(u32(p + 4)) << 32; }

bool pread_all(int fd, unsigned char* to, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, to, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        to += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

}  // namespace

MetaReader::MetaReader() {
    if (inflateInit2(&stream_, -15) != Z_OK) throw FloorError("zlib: inflateInit2 failed");
}

MetaReader::~MetaReader() { inflateEnd(&stream_); }

bool MetaReader::inflate_member(const unsigned char* data, std::size_t compressed, std::size_t size, std::string& out) {
    // One byte more than the member's size: a stream that fills it is longer
    // than the central directory says, which the program refuses too.
    out.resize(size + 1);
    if (inflateReset(&stream_) != Z_OK) return false;
    stream_.next_in = const_cast<unsigned char*>(data);
    stream_.avail_in = static_cast<uInt>(compressed);
    stream_.next_out = reinterpret_cast<unsigned char*>(out.data());
    stream_.avail_out = static_cast<uInt>(size + 1);
    const int status = inflate(&stream_, Z_FINISH);
    if (status != Z_STREAM_END || stream_.total_out != size) return false;
    out.resize(size);
    return true;
}

bool MetaReader::read(int fd, std::string& out) {
    // The first read, from the start: a package smaller than it is read whole,
    // and the read stopping short tells its size without a stat.
    head_.resize(kFirstRead);
    std::size_t got = 0;
    while (got < head_.size()) {
        const ssize_t n = ::pread(fd, head_.data() + got, head_.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    head_.resize(got);
    std::uint64_t file_size = got;
    if (got == kFirstRead) {
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
        file_size = static_cast<std::uint64_t>(st.st_size);
    }
    if (file_size < kEndRecord) return false;
    tail_.clear();
    tail_base_ = file_size;
    // Bytes [offset, offset + length) from what was read, or nothing.
    const auto bytes = [&](std::uint64_t offset, std::uint64_t length) -> const unsigned char* {
        if (offset + length <= head_.size()) return head_.data() + offset;
        if (offset >= tail_base_ && offset + length <= tail_base_ + tail_.size())
            return tail_.data() + (offset - tail_base_);
        return nullptr;
    };
    // From what was read, else read into `far`.
    const auto fetch = [&](std::uint64_t offset, std::uint64_t length,
                           std::vector<unsigned char>& far) -> const unsigned char* {
        if (const unsigned char* p = bytes(offset, length)) return p;
        far.resize(static_cast<std::size_t>(length));
        return pread_all(fd, far.data(), far.size(), offset) ? far.data() : nullptr;
    };

    // The end record: the last signature whose comment reaches the file's end.
    std::uint64_t end_record = 0;
    for (std::size_t tail = kTailRead;; tail = kLongestTail) {
        const std::uint64_t from = file_size - std::min<std::uint64_t>(file_size, tail);
        const unsigned char* region = bytes(from, file_size - from);
        if (!region) {
            tail_base_ = from;
            tail_.resize(static_cast<std::size_t>(file_size - from));
            if (!pread_all(fd, tail_.data(), tail_.size(), from)) return false;
            region = tail_.data();
        }
        bool found = false;
        for (std::uint64_t i = file_size - from - kEndRecord + 1; i-- > 0;) {
            const unsigned char* p = region + i;
            if (u32(p) == 0x06054B50 && from + i + kEndRecord + u16(p + 20) == file_size) {
                end_record = from + i;
                found = true;
                break;
            }
        }
        if (found) break;
        if (from == 0 || tail == kLongestTail) return false;
    }
    const unsigned char* eocd = bytes(end_record, kEndRecord);
    std::uint64_t entries = u16(eocd + 10);
    std::uint64_t directory_size = u32(eocd + 12);
    std::uint64_t directory_offset = u32(eocd + 16);
    std::uint64_t directory_end = end_record;
    if (entries == 0xFFFF || directory_size == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF) {
        // ZIP64: the locator right before the end record names the larger record.
        const unsigned char* locator = end_record >= 20 ? bytes(end_record - 20, 20) : nullptr;
        if (!locator || u32(locator) != 0x07064B50) return false;
        const std::uint64_t record = u64(locator + 8);
        if (record > end_record || end_record - record < 56) return false;
        std::vector<unsigned char> far;
        const unsigned char* zip64 = fetch(record, 56, far);
        if (!zip64 || u32(zip64) != 0x06064B50) return false;
        entries = u64(zip64 + 32);
        directory_size = u64(zip64 + 40);
        directory_offset = u64(zip64 + 48);
        directory_end = record;
    }
    if (directory_offset > directory_end || directory_size > directory_end - directory_offset) return false;
    std::vector<unsigned char> far_directory;
    const unsigned char* directory = fetch(directory_offset, directory_size, far_directory);
    if (!directory) return false;

    // The first entry named exactly meta.json, as the program's ZIP reader finds it.
    const unsigned char* entry = nullptr;
    std::uint64_t at = 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (at + 46 > directory_size || u32(directory + at) != 0x02014B50) return false;
        const unsigned char* p = directory + at;
        const std::size_t name_size = u16(p + 28), extra_size = u16(p + 30), comment_size = u16(p + 32);
        if (at + 46 + name_size + extra_size + comment_size > directory_size) return false;
        if (std::string_view(reinterpret_cast<const char*>(p + 46), name_size) == kMetaName) {
            entry = p;
            break;
        }
        at += 46 + name_size + extra_size + comment_size;
    }
    if (!entry) return false;

    const std::uint16_t flags = u16(entry + 8), method = u16(entry + 10);
    const std::uint32_t crc = u32(entry + 16);
    std::uint64_t compressed = u32(entry + 20), size = u32(entry + 24), local = u32(entry + 42);
    if (compressed == 0xFFFFFFFF || size == 0xFFFFFFFF || local == 0xFFFFFFFF) {
        // The ZIP64 extra field holds the large values, in this order, for
        // those that do not fit.
        const unsigned char* extra = entry + 46 + u16(entry + 28);
        const unsigned char* extra_end = extra + u16(entry + 30);
        while (extra + 4 <= extra_end) {
            const std::uint16_t id = u16(extra), length = u16(extra + 2);
            if (extra + 4 + length > extra_end) return false;
            if (id == 0x0001) {
                const unsigned char* v = extra + 4;
                const unsigned char* v_end = v + length;
                for (std::uint64_t* value : {&size, &compressed, &local}) {
                    if (*value != 0xFFFFFFFF) continue;
                    if (v + 8 > v_end) return false;
                    *value = u64(v);
                    v += 8;
                }
                break;
            }
            extra += 4 + length;
        }
    }
    if ((flags & 1) != 0 || (method != 0 && method != 8) || size > kMaxMetaSize) return false;
    if (method == 0 && compressed != size) return false;

    // The local header, then the data.
    if (local > file_size || file_size - local < 30) return false;
    std::vector<unsigned char> far_header, far_data;
    const unsigned char* header = fetch(local, 30, far_header);
    if (!header || u32(header) != 0x04034B50) return false;
    const std::uint64_t data_offset = local + 30 + u16(header + 26) + u16(header + 28);
    if (data_offset > file_size || compressed > file_size - data_offset) return false;
    const unsigned char* data = fetch(data_offset, compressed, far_data);
    if (!data) return false;

    if (method == 0) {
        out.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    } else if (!inflate_member(data, static_cast<std::size_t>(compressed), static_cast<std::size_t>(size), out)) {
        return false;
    }
    return crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())) == crc;
}

namespace {

// Strict JSON (RFC 8259) as the program's reader takes it: whitespace is
// blank, tab, line feed and carriage return; texts hold no control
// characters, only the standard escapes, paired surrogates and valid UTF-8.
class Scanner {
public:
    Scanner(const char* begin, const char* end)
        : p_(reinterpret_cast<const unsigned char*>(begin)), end_(reinterpret_cast<const unsigned char*>(end)) {}

    void whitespace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    bool at_end() const { return p_ == end_; }
    bool peek(char c) const { return p_ < end_ && *p_ == static_cast<unsigned char>(c); }
    int next() const { return p_ < end_ ? *p_ : -1; }
    const char* position() const { return reinterpret_cast<const char*>(p_); }
    bool take(char c) {
        if (!peek(c)) return false;
        ++p_;
        return true;
    }

    // A text: `raw` is what stands between the quotes, `escaped` whether it
    // holds escapes (then unescape() gives its value).
    bool string(std::string_view& raw, bool& escaped) {
        if (!take('"')) return false;
        const unsigned char* start = p_;
        escaped = false;
        for (;;) {
            // Plain ASCII goes eight bytes at a time.
            while (end_ - p_ >= 8) {
                std::uint64_t w;
                std::memcpy(&w, p_, 8);
                constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
                const std::uint64_t control = (w - ones * 0x20) & ~w;  // a byte below 0x20, or with its high bit
                const std::uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
                const std::uint64_t special =
                    (control | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | w) & highs;
                if (special) break;
                p_ += 8;
            }
            if (p_ >= end_) return false;
            const unsigned char c = *p_;
            if (c == '"') {
                raw = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                escaped = true;
                if (!escape()) return false;
            } else if (c >= 0x80) {
                if (!utf8_sequence()) return false;
            } else {
                ++p_;
            }
        }
    }

    bool number() {
        const unsigned char* start = p_;
        take('-');
        if (take('0')) {
        } else if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            return false;
        }
        if (take('.')) {
            if (!digits()) return false;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        return p_ > start;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
            return false;
        }
        p_ += word.size();
        return true;
    }

    // Any value, checked and passed over.
    bool value(int depth = 0) {
        if (depth > kMaxDepth) return false;
        switch (next()) {
            case '{':
                return object([&](std::string_view, bool) { return value(depth + 1); });
            case '[':
                return array([&] { return value(depth + 1); });
            case '"': {
                std::string_view raw;
                bool escaped;
                return string(raw, escaped);
            }
            case 't':
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            default:
                return number();
        }
    }

    // An object: `member(raw key, escaped)` is called with the scanner at the
    // member's value, which it must pass over.
    template <class Member>
    bool object(Member member) {
        if (!take('{')) return false;
        whitespace();
        if (take('}')) return true;
        for (;;) {
            whitespace();
            std::string_view key;
            bool escaped;
            if (!string(key, escaped)) return false;
            whitespace();
            if (!take(':')) return false;
            whitespace();
            if (!member(key, escaped)) return false;
            whitespace();
            if (take('}')) return true;
            if (!take(',')) return false;
        }
    }

    template <class Element>
    bool array(Element element) {
        if (!take('[')) return false;
        whitespace();
        if (take(']')) return true;
        for (;;) {
            whitespace();
            if (!element()) return false;
            whitespace();
            if (take(']')) return true;
            if (!take(',')) return false;
        }
    }

private:
    // Far deeper than any description member; a deeper one is taken as unreadable.
    static constexpr int kMaxDepth = 10000;

    bool digits() {
        const unsigned char* start = p_;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        return p_ > start;
    }

    int hex4() {
        if (end_ - p_ < 4) return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = p_[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return -1;
            value = value * 16 + digit;
        }
        p_ += 4;
        return value;
    }

    bool escape() {
        ++p_;  // the backslash
        if (p_ >= end_) return false;
        const unsigned char c = *p_++;
        if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't') return true;
        if (c != 'u') return false;
        const int unit = hex4();
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (!literal("\\u")) return false;
            const int low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) return false;
        }
        return true;
    }

    bool utf8_sequence() {
        const unsigned char c = *p_;
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end_ - p_) < length) return false;
        if (p_[1] < low || p_[1] > high) return false;
        for (std::size_t i = 2; i < length; ++i) {
            if (p_[i] < 0x80 || p_[i] > 0xBF) return false;
        }
        p_ += length;
        return true;
    }

    const unsigned char* p_;
    const unsigned char* end_;
};

void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | code_point >> 6);
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        out += static_cast<char>(0xE0 | code_point >> 12);
        out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code_point >> 18);
        out += static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

int hex_value(char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c - 'A' + 10; }

std::uint32_t hex4_at(std::string_view raw, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value * 16 + static_cast<std::uint32_t>(hex_value(raw[at + i]));
    return value;
}

// The value of a text that the scanner has checked. Appends to `out`.
void unescape(std::string_view raw, std::string& out) {
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] != '\\') {
            out += raw[i++];
            continue;
        }
        const char c = raw[i + 1];
        i += 2;
        switch (c) {
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t unit = hex4_at(raw, i);
                i += 4;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    const std::uint32_t low = hex4_at(raw, i + 2);
                    i += 6;
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(out, unit);
                break;
            }
            default:
                out += c;  // " \ /
        }
    }
}

// A text's value as a view: the raw text itself without escapes, else its
// decoded form at the end of `scratch` (which the caller has reserved, so
// that earlier views stay valid).
std::string_view text_value(std::string_view raw, bool escaped, std::string& scratch) {
    if (!escaped) return raw;
    const std::size_t start = scratch.size();
    unescape(raw, scratch);
    return std::string_view(scratch).substr(start);
}

bool is_key(std::string_view raw, bool escaped, std::string_view key) {
    if (!escaped) return raw == key;
    std::string value;
    unescape(raw, value);
    return value == key;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

MetaOutcome dependency_names(std::string_view bytes, std::vector<std::string_view>& names, std::string& scratch) {
    names.clear();
    scratch.clear();
    // The program parses once as the bytes are and once without one leading
    // byte-order mark; a mark is no JSON, so only the second can succeed.
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    Scanner scanner(bytes.data(), bytes.data() + bytes.size());
    scanner.whitespace();
    const char* dependencies = nullptr;  // where the last top-level "dependencies" value starts
    bool parsed;
    const bool object = scanner.peek('{');
    if (object) {
        parsed = scanner.object([&](std::string_view key, bool escaped) {
            if (is_key(key, escaped, "dependencies")) dependencies = scanner.position();
            return scanner.value(1);
        });
    } else {
        parsed = scanner.value();
    }
    scanner.whitespace();
    if (!parsed || !scanner.at_end()) return MetaOutcome::unparsable;
    if (!object) return MetaOutcome::not_object;
    if (!dependencies) return MetaOutcome::names;

    // The value again, checked already: what it yields.
    scratch.reserve(bytes.size());
    Scanner value(dependencies, bytes.data() + bytes.size());
    switch (value.next()) {
        case '{':
            value.object([&](std::string_view key, bool escaped) {
                names.push_back(text_value(key, escaped, scratch));
                return value.value(1);
            });
            return MetaOutcome::names;
        case '[': {
            bool texts = true;
            value.array([&] {
                std::string_view raw;
                bool escaped;
                if (!value.peek('"')) {
                    texts = false;
                    return false;
                }
                value.string(raw, escaped);
                names.push_back(text_value(raw, escaped, scratch));
                return true;
            });
            return texts ? MetaOutcome::names : MetaOutcome::invalid_dependencies;
        }
        case '"': {
            // A text names one dependency per character.
            std::string_view raw;
            bool escaped;
            value.string(raw, escaped);
            const std::string_view text = text_value(raw, escaped, scratch);
            for (std::size_t i = 0; i < text.size();) {
                std::size_t end = i + 1;
                while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
                names.push_back(text.substr(i, end - i));
                i = end;
            }
            return MetaOutcome::names;
        }
        case 't':
            return MetaOutcome::invalid_dependencies;
        case 'f':
        case 'n':
            return MetaOutcome::names;
        default: {
            // A number: only a zero names nothing.
            const char* start = value.position();
            value.number();
            const std::string token(start, value.position());
            return std::strtod(token.c_str(), nullptr) == 0.0 ? MetaOutcome::names : MetaOutcome::invalid_dependencies;
        }
    }
}

std::vector<std::string> payload_requests(std::string_view text, const std::string& path) {
    const auto refuse = [&](const std::string& why) -> FloorError {
        return FloorError("payload " + path + ": " + why);
    };
    Scanner scanner(text.data(), text.data() + text.size());
    std::vector<std::string> requests;
    scanner.whitespace();
    if (!scanner.peek('{')) throw refuse("not a JSON object");
    std::string key;
    bool random_pick = false;
    const bool parsed = scanner.object([&](std::string_view raw, bool escaped) {
        key.clear();
        unescape(raw, key);
        (void)escaped;
        const bool request_list =
            key == "favorites_var" || key == "default_plugins_var" || key == "selected_var_files_var";
        const bool counted_list = key == "saves_files" || key == "appearance_presets";
        if (request_list || counted_list) {
            if (scanner.literal("null")) return true;
            if (!scanner.peek('[')) throw refuse(key + " is not a list");
            return scanner.array([&] {
                if (!request_list) return scanner.value(1);
                std::string_view element;
                bool element_escaped;
                if (!scanner.peek('"')) throw refuse("a request in " + key + " is not a text");
                if (!scanner.string(element, element_escaped)) return false;
                std::string value;
                unescape(element, value);
                requests.push_back(std::move(value));
                return true;
            });
        }
        if (key == "to_hide" || key == "to_unhide") return scanner.value(1);
        if (key == "n_random_favs") {
            const char* start = scanner.position();
            if (scanner.literal("null")) return true;
            if (!scanner.value(1)) return false;
            const std::string token(start, scanner.position());
            random_pick = std::strtod(token.c_str(), nullptr) != 0.0;
            return true;
        }
        throw refuse("unexpected key " + key);
    });
    scanner.whitespace();
    if (!parsed || !scanner.at_end()) throw refuse("not JSON text");
    if (random_pick) throw refuse("a random pick of favourites, which the floor does not make");
    return requests;
}

}  // namespace bench::floor_detail
