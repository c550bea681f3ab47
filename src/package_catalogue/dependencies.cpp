#include "package_catalogue/dependencies.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "package_catalogue/resolution.hpp"
#include "platform/utf8.hpp"
#include "platform/zip_archive.hpp"
#include "run_frame/parallel.hpp"

namespace package_catalogue {

namespace {

using json = nlohmann::json;

constexpr std::string_view kMetaJson = "meta.json";
// A larger description member is treated as unreadable rather than letting
// one package exhaust memory and end the whole command.
constexpr std::uint64_t kMaxMetaJsonSize = std::uint64_t{16} << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string hex_byte(unsigned char b) {
    // Starting from a std::string makes each + append a character; on a bare literal it would be
    // pointer arithmetic. The high half comes first: 0xC3 gives digits[12] and digits[3], so
    // "0xc3".
    static constexpr char digits[] = "0123456789abcdef";
    return std::string("0x") + digits[b >> 4] + digits[b & 0x0F];
}

// Strict UTF-8, or an error saying where the first fault is.
void check_utf8(std::string_view bytes) {
    using platform::utf8::Fault;
    const auto fault = platform::utf8::first_fault(bytes);
    if (!fault) return;
    switch (fault->kind) {
        case Fault::Kind::bad_lead:
            throw std::runtime_error("invalid UTF-8: byte " + hex_byte(static_cast<unsigned char>(bytes[fault->at])) +
                                     " at offset " + std::to_string(fault->at) + " cannot start a character");
        case Fault::Kind::cut_short:
            throw std::runtime_error("invalid UTF-8: character at offset " + std::to_string(fault->start) +
                                     " is cut off by the end of the data");
        case Fault::Kind::bad_continuation:
            throw std::runtime_error("invalid UTF-8: byte " + hex_byte(static_cast<unsigned char>(bytes[fault->at])) +
                                     " at offset " + std::to_string(fault->at) + " does not continue the character");
    }
}

// What the closure reads of a package's meta.json: the type of its top-level
// value and, for an object, the value of its last "dependencies" key.
struct MetaDocument {
    std::string type_name = "object";
    bool is_object = true;
    std::optional<json> dependencies;
};

// Reads a document through the parser's event interface, building only the
// value of the top-level "dependencies" key: every other value is passed over
// unbuilt. The parser and its errors are the same as for a whole document.
class MetaReader final : public nlohmann::json_sax<json> {
public:
    explicit MetaReader(MetaDocument& document) : document_(document) {}

    bool null() override { return scalar(json(nullptr), "null"); }
    bool boolean(bool value) override { return scalar(json(value), "boolean"); }
    bool number_integer(number_integer_t value) override { return scalar(json(value), "number"); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(json(value), "number"); }
    bool number_float(number_float_t value, const string_t&) override { return scalar(json(value), "number"); }
    bool string(string_t& value) override { return scalar(json(std::move(value)), "string"); }
    bool binary(binary_t& value) override { return scalar(json::binary(std::move(value)), "binary"); }

    bool start_object(std::size_t) override { return open(json::object(), "object"); }
    bool start_array(std::size_t) override { return open(json::array(), "array"); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& key) override {
        if (!open_values_.empty()) {
            key_ = std::move(key);
        } else if (depth_ == 1) {
            taking_ = key == "dependencies";
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        // Thrown as a whole-document parse throws it, with the same text.
        if (const auto* parse = dynamic_cast<const json::parse_error*>(&error)) throw *parse;
        if (const auto* range = dynamic_cast<const json::out_of_range*>(&error)) throw *range;
        throw std::runtime_error(error.what());
    }

private:
    // A value at the current place: the document's own type at the top, the
    // dependencies' value (or a part of it), or a value passed over.
    bool scalar(json value, const char* type_name) {
        if (depth_ == 0) {
            document_.type_name = type_name;
            document_.is_object = false;
        } else if (!open_values_.empty()) {
            place(std::move(value));
        } else if (depth_ == 1 && taking_) {
            document_.dependencies = std::move(value);
            taking_ = false;
        }
        return true;
    }

    bool open(json value, const char* type_name) {
        if (depth_ == 0) {
            document_.type_name = type_name;
            document_.is_object = value.is_object();
        } else if (!open_values_.empty()) {
            open_values_.push_back(&place(std::move(value)));
        } else if (depth_ == 1 && taking_) {
            document_.dependencies = std::move(value);
            open_values_.push_back(&*document_.dependencies);
            taking_ = false;
        }
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        if (!open_values_.empty()) open_values_.pop_back();
        return true;
    }

    // Into the innermost open value of the dependencies: an object takes it
    // under the last key (a later equal key replaces it), an array appends it.
    json& place(json value) {
        json& into = *open_values_.back();
        if (into.is_object()) return into[key_] = std::move(value);
        into.push_back(std::move(value));
        return into.back();
    }

    MetaDocument& document_;
    std::size_t depth_ = 0;
    bool taking_ = false;             // the next value at depth 1 is the dependencies'
    std::vector<json*> open_values_;  // open objects and arrays inside the dependencies
    std::string key_;
};

// One decoding and parsing attempt. A leading byte-order mark is not JSON:
// the caller's second attempt drops one.
MetaDocument parse_document(std::string_view bytes) {
    check_utf8(bytes);
    if (bytes.starts_with(kByteOrderMark)) {
        throw std::runtime_error("unexpected UTF-8 byte-order mark at the start of the document");
    }
    // The JSON reader takes a NUL byte for the end of the text and leaves
    // what follows unread; JSON text holds none.
    if (const auto nul = bytes.find('\0'); nul != std::string_view::npos) {
        throw std::runtime_error("NUL byte at offset " + std::to_string(nul) + " in JSON text");
    }
    MetaDocument document;
    MetaReader reader(document);
    json::sax_parse(bytes.begin(), bytes.end(), &reader);
    return document;
}

// A dependency name of a package: whether the catalogue holds it and, if it
// does, the package it resolves to or the error that resolving it raised.
struct NamedDependency {
    std::string name;
    bool available = false;
    std::optional<std::string> relpath;
    std::exception_ptr resolution_error;
};

// What reading one package's meta.json came to: the document, or the error
// of opening or of parsing it (then the document is the empty object); and
// the dependency names it yields, or the error that naming them raised.
struct MetaRead {
    MetaDocument document;
    enum class Failure { none, opening, parsing } failure = Failure::none;
    std::exception_ptr error;
    std::vector<NamedDependency> names;
    std::exception_ptr names_error;
};

// Reads and parses; touches nothing shared, so reads can run side by side.
MetaRead read_meta_json(const std::string& full_path) {
    MetaRead read;
    std::string bytes;
    try {
        platform::ZipArchive archive(full_path);
        bytes = archive.read_member(std::string(kMetaJson), kMaxMetaJsonSize);
        archive.close();
    } catch (const std::exception&) {
        read.failure = MetaRead::Failure::opening;
        read.error = std::current_exception();
        return read;
    }

    try {
        read.document = parse_document(bytes);
        return read;
    } catch (const std::exception&) {
        // Retried below without a byte-order mark; this error is not kept.
    }
    std::string_view without_bom = bytes;
    if (without_bom.starts_with(kByteOrderMark)) without_bom.remove_prefix(kByteOrderMark.size());
    try {
        read.document = parse_document(without_bom);
    } catch (const std::exception&) {
        read.failure = MetaRead::Failure::parsing;
        read.error = std::current_exception();
    }
    return read;
}

// A failed read is logged and noted in deps.errors; the package then has
// the empty object for its document.
void report(const MetaRead& read, Dependencies& deps, const std::string& full_path,
            run_frame::TruncatingLogger& logger) {
    if (read.failure == MetaRead::Failure::none) return;
    const char* what = read.failure == MetaRead::Failure::opening ? "Error opening" : "Error parsing";
    // Logged from a handler of the error itself, so that the record carries
    // its trace as when the reading happened here.
    try {
        std::rethrow_exception(read.error);
    } catch (const std::exception& e) {
        logger.error(std::string(what) + " meta.json of " + full_path + " (" + e.what() + ")");
        deps.errors.push_back(full_path + " (" + e.what() + ")");
    }
}

[[noreturn]] void invalid_dependencies(const std::string& full_path, std::string_view what) {
    throw std::runtime_error("Invalid \"dependencies\" in meta.json of " + full_path + ": " + std::string(what));
}

// The dependency names that the document's "dependencies" value yields.
// Throws on a document that is not an object and on values that name no
// dependencies in a usable form.
std::vector<std::string> dependency_names(const MetaDocument& document, const std::string& full_path) {
    if (!document.is_object) {
        throw std::runtime_error("meta.json of " + full_path + " holds a top-level " + document.type_name +
                                 ", not an object");
    }
    if (!document.dependencies) return {};
    const json& value = *document.dependencies;
    std::vector<std::string> names;
    switch (value.type()) {
        case json::value_t::null:
            break;
        case json::value_t::boolean:
            if (value.get<bool>()) invalid_dependencies(full_path, "true");
            break;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float:
            if (value.get<double>() != 0.0) invalid_dependencies(full_path, "a non-zero number " + value.dump());
            break;
        case json::value_t::string: {
            // A text is taken character by character.
            const auto& text = value.get_ref<const std::string&>();
            for (std::size_t i = 0; i < text.size();) {
                const std::size_t end = platform::utf8::code_point_end(text, i);
                names.push_back(text.substr(i, end - i));
                i = end;
            }
            break;
        }
        case json::value_t::array:
            for (const auto& element : value) {
                if (!element.is_string()) {
                    invalid_dependencies(
                        full_path, "an array element that is " + std::string(element.type_name()) + ", not a text");
                }
                names.push_back(element.get<std::string>());
            }
            break;
        case json::value_t::object:
            for (const auto& item : value.items()) names.push_back(item.key());
            break;
        default:
            invalid_dependencies(full_path, std::string("a value of type ") + value.type_name());
    }
    return names;
}

// Every ".latest" becomes ".", so that A.B.latest is found by any file of A.B.
std::string dependency_expression(const std::string& name) {
    constexpr std::string_view latest = ".latest";
    std::string expression;
    // Enough for any result, since each replacement puts one character in place of seven.
    expression.reserve(name.size());
    std::size_t pos = 0;
    for (;;) {
        // The search resumes after the replaced part, so an inserted dot is never matched again.
        // For "A.B.latest" the hit is at 3: "A.B" and "." are appended, the rest is empty, and
        // "A.B." is the result.
        const auto hit = name.find(latest, pos);
        if (hit == std::string::npos) break;
        expression.append(name, pos, hit - pos);
        expression += '.';
        pos = hit + latest.size();
    }
    expression.append(name, pos, std::string::npos);
    return expression;
}

// A package's meta.json read, and the catalogue asked for each dependency it
// names: only read, so that packages can be taken side by side.
MetaRead read_package(const std::string& full_path, const ScannedVars& orig_vars) {
    MetaRead read = read_meta_json(full_path);
    try {
        for (std::string& name : dependency_names(read.document, full_path)) {
            NamedDependency& named = read.names.emplace_back();
            named.available = is_dependency_available(orig_vars, dependency_expression(name));
            if (named.available) {
                try {
                    named.relpath = get_exact_or_latest_var(name + ".var", orig_vars);
                } catch (...) {
                    named.resolution_error = std::current_exception();
                }
            }
            named.name = std::move(name);
        }
    } catch (...) {
        read.names_error = std::current_exception();
    }
    read.document = MetaDocument();  // only its names are taken up
    return read;
}

}  // namespace

// The packages of the closure read on a few threads while the passes take up
// what was read: a package is queued when a package that names it has been
// read, and read by the first idle thread, or by the pass that needs it
// before any thread has taken it.
class ReadsAhead {
public:
    ReadsAhead(const std::vector<std::string>& vars, const ScannedVars& orig_vars, std::size_t threads)
        : orig_vars_(orig_vars), slots_(std::make_unique<Slot[]>(orig_vars.var_to_path_map.size())) {
        for (const std::string& var : vars) {
            const auto position = orig_vars.var_to_path_map.position(var);
            if (!position || slots_[*position].state.load(std::memory_order_relaxed) != kNone) continue;
            slots_[*position].state.store(kQueued, std::memory_order_relaxed);
            queue_.push_back(*position);
        }
        threads_.reserve(threads);  // nothing started yet if this fails
        try {
            for (std::size_t t = 0; t < threads; ++t) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads to be had: the passes read the rest.
        }
    }

    // Stops the threads after the reads they are making.
    ~ReadsAhead() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        queued_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    ReadsAhead(const ReadsAhead&) = delete;
    ReadsAhead& operator=(const ReadsAhead&) = delete;

    // The read of the package at `position` of the catalogue, whose path is
    // `full_path`: as a thread read it, waited for while one reads it, or
    // read here. Each package is taken once.
    MetaRead take(std::size_t position, const std::string& full_path) {
        Slot& slot = slots_[position];
        int state = slot.state.load(std::memory_order_acquire);
        while (state == kNone || state == kQueued) {
            if (slot.state.compare_exchange_weak(state, kReading, std::memory_order_acquire)) {
                read(position, full_path);
                break;
            }
        }
        if (state == kTaken) return read_package(full_path, orig_vars_);  // not twice from here
        if (slot.state.load(std::memory_order_acquire) != kRead) {
            std::unique_lock<std::mutex> lock(mutex_);
            read_.wait(lock, [&] { return slot.state.load(std::memory_order_acquire) == kRead; });
        }
        std::unique_ptr<MetaRead> read = std::move(slot.read);
        slot.state.store(kTaken, std::memory_order_relaxed);
        if (!read) return read_package(full_path, orig_vars_);
        return std::move(*read);
    }

private:
    enum : int { kNone, kQueued, kReading, kRead, kTaken };
    struct Slot {
        std::atomic<int> state{kNone};
        std::unique_ptr<MetaRead> read;  // none once read: reading failed (memory), the pass reads it again
    };

    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            queued_.wait(lock, [&] { return stopping_ || next_ < queue_.size(); });
            if (stopping_) return;
            const std::size_t position = queue_[next_++];
            lock.unlock();
            int queued = kQueued;
            if (slots_[position].state.compare_exchange_strong(queued, kReading, std::memory_order_acquire)) {
                read(position, orig_vars_.var_to_path_map.entry(position).second);
            }
            lock.lock();
        }
    }

    // Reads the package whose slot this thread has marked as reading, and
    // queues the packages its dependencies resolve to.
    void read(std::size_t position, const std::string& full_path) {
        Slot& slot = slots_[position];
        std::vector<std::size_t> found;
        try {
            slot.read = std::make_unique<MetaRead>(read_package(full_path, orig_vars_));
            if (!slot.read->names_error) {
                for (const NamedDependency& named : slot.read->names) {
                    if (!named.relpath) continue;
                    const auto next = orig_vars_.var_to_path_map.position(*named.relpath);
                    int none = kNone;
                    if (next && slots_[*next].state.compare_exchange_strong(none, kQueued)) found.push_back(*next);
                }
            }
        } catch (...) {
            // Not read, or its dependencies not all queued (memory): the
            // passes read what is missing.
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            try {
                queue_.insert(queue_.end(), found.begin(), found.end());
            } catch (...) {
                found.clear();  // queued but with no thread to take them: their passes do
            }
            slot.state.store(kRead, std::memory_order_release);
        }
        read_.notify_all();
        if (found.size() > 1) {
            queued_.notify_all();
        } else if (found.size() == 1) {
            queued_.notify_one();
        }
    }

    const ScannedVars& orig_vars_;
    const std::unique_ptr<Slot[]> slots_;  // by catalogue position
    std::mutex mutex_;
    std::condition_variable queued_;  // a package was queued, or the threads are to stop
    std::condition_variable read_;    // a package was read
    std::vector<std::size_t> queue_;  // positions, in the order queued
    std::size_t next_ = 0;            // the first one no thread has taken
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

namespace {

// The reads of `paths`, made on up to `threads` threads.
std::vector<MetaRead> read_all(const std::vector<const std::string*>& paths, const ScannedVars& orig_vars,
                               std::size_t threads) {
    std::vector<MetaRead> reads(paths.size());
    run_frame::for_each_index(paths.size(), threads,
                              [&](std::size_t i) { reads[i] = read_package(*paths[i], orig_vars); });
    return reads;
}

}  // namespace

std::set<std::string> find_dependencies(Dependencies& deps, const std::vector<std::string>& vars_to_analyze,
                                        const ScannedVars& orig_vars, const run_frame::CliArgs& cli_args,
                                        run_frame::TruncatingLogger& logger) {
    logger.info("Getting dependencies for " + std::to_string(vars_to_analyze.size()) + " vars");

    std::set<std::string> found_dependencies_ok;
    std::set<std::string> found_dependencies_missing;
    std::set<std::string> vars_with_missing_deps;
    std::set<std::string> vars_without_missing_deps;
    std::set<std::string> vars_deps_link;
    std::map<std::string, std::set<std::string>> missing_deps_per_var;

    // The packages this pass takes up, in its order; an unknown one is noted
    // in its place. Marked before the catalogue test, so an unknown package
    // is not looked at twice either.
    struct Step {
        const std::string* var;
        std::size_t position = 0;
        std::optional<std::string> full_path;  // none: not in the catalogue
    };
    std::vector<Step> steps;
    std::unordered_set<std::string_view> taken;
    for (const auto& var : vars_to_analyze) {
        if (deps.vars_analyzed.count(var) || !taken.insert(var).second) continue;
        Step& step = steps.emplace_back(Step{&var, 0, std::nullopt});
        if (const auto position = orig_vars.var_to_path_map.position(var)) {
            step.position = *position;
            step.full_path = orig_vars.var_to_path_map.entry(*position).second;
        }
    }
    std::vector<const std::string*> paths;
    for (const Step& step : steps) {
        if (step.full_path) paths.push_back(&*step.full_path);
    }
    // Read ahead, or now for the whole pass.
    ReadsAhead* const ahead = deps.reads_ahead.get();
    std::vector<MetaRead> reads = ahead ? std::vector<MetaRead>(paths.size())
                                        : read_all(paths, orig_vars, std::max<std::size_t>(deps.reader_threads, 1));
    // Each available name with what it resolves to, at its first occurrence.
    std::unordered_map<std::string_view, const NamedDependency*> resolved;

    std::size_t next_read = 0;
    for (const Step& step : steps) {
        const std::string& var = *step.var;
        // Marked as it is taken up: a pass that ends early leaves the rest unmarked.
        deps.vars_analyzed.insert(var);
        if (!step.full_path) {
            deps.errors.push_back("WARNING: var file " + var + " not in known paths list.");
            continue;
        }
        const std::string* full_path = &*step.full_path;
        MetaRead& read = reads[next_read++];
        if (ahead) read = ahead->take(step.position, *full_path);
        report(read, deps, *full_path, logger);
        if (read.names_error) std::rethrow_exception(read.names_error);
        bool has_missing = false;
        for (const NamedDependency& named : read.names) {
            const std::string& name = named.name;
            if (named.available) {
                found_dependencies_ok.insert(name);
                resolved.try_emplace(name, &named);
                continue;
            }
            has_missing = true;
            if (deps.get_combined_dependencies_ok_missing) found_dependencies_missing.insert(name);
            if (deps.get_missing_deps_per_var) missing_deps_per_var[var].insert(name);
        }
        (has_missing ? vars_with_missing_deps : vars_without_missing_deps).insert(var);
    }

    // The names were resolved as they were read. As when they are resolved
    // together in the order of their file names, the first of them that
    // fails the name rules fails the pass.
    const NamedDependency* failed = nullptr;
    for (const auto& [name, named] : resolved) {
        if (named->resolution_error && (!failed || named->name + ".var" < failed->name + ".var")) failed = named;
    }
    if (failed) std::rethrow_exception(failed->resolution_error);
    for (const auto& [name, named] : resolved) {
        if (named->relpath) vars_deps_link.insert(*named->relpath);
    }

    deps.vars_to_link.insert(vars_without_missing_deps.begin(), vars_without_missing_deps.end());
    deps.vars_to_link.insert(vars_deps_link.begin(), vars_deps_link.end());
    if (!cli_args.exclude_vars_missing_deps) {
        deps.vars_to_link.insert(vars_with_missing_deps.begin(), vars_with_missing_deps.end());
    }

    if (deps.get_combined_dependencies_ok_missing) {
        deps.dependencies_ok.insert(found_dependencies_ok.begin(), found_dependencies_ok.end());
        deps.dependencies_missing.insert(found_dependencies_missing.begin(), found_dependencies_missing.end());
    }
    if (deps.get_vars_w_wo_missing_deps) {
        deps.vars_with_missing_deps.insert(vars_with_missing_deps.begin(), vars_with_missing_deps.end());
        deps.vars_without_missing_deps.insert(vars_without_missing_deps.begin(), vars_without_missing_deps.end());
    }
    if (deps.get_missing_deps_per_var) {
        for (const auto& [var, names] : missing_deps_per_var) {
            auto& entry = deps.missing_deps_per_var[var];
            std::set<std::string> merged(entry.begin(), entry.end());
            merged.insert(names.begin(), names.end());
            entry.assign(merged.begin(), merged.end());
        }
    }
    return vars_deps_link;
}

void read_dependencies_ahead(Dependencies& deps, const std::vector<std::string>& vars_to_analyze,
                             const ScannedVars& orig_vars) {
    deps.reads_ahead.reset();
    if (deps.reader_threads <= 1) return;
    // The passes take up what was read on this thread meanwhile.
    try {
        deps.reads_ahead = std::make_shared<ReadsAhead>(vars_to_analyze, orig_vars, deps.reader_threads - 1);
    } catch (const std::bad_alloc&) {
        // No room to read ahead: each pass reads for itself.
    }
}

}  // namespace package_catalogue
