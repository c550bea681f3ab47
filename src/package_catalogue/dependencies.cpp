#include "package_catalogue/dependencies.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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

// What reading one package's meta.json came to: the document, or the error
// of opening or of parsing it (then the document is the empty object); and
// the dependency names it yields, each with whether the catalogue holds it,
// or the error that naming them raised.
struct MetaRead {
    MetaDocument document;
    enum class Failure { none, opening, parsing } failure = Failure::none;
    std::exception_ptr error;
    std::vector<std::pair<std::string, bool>> names;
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
    expression.reserve(name.size());
    std::size_t pos = 0;
    for (;;) {
        const auto hit = name.find(latest, pos);
        if (hit == std::string::npos) break;
        expression.append(name, pos, hit - pos);
        expression += '.';
        pos = hit + latest.size();
    }
    expression.append(name, pos, std::string::npos);
    return expression;
}

// The meta.json of each of `paths`, read on up to `threads` threads, and the
// catalogue asked for each dependency there too: the catalogue is only read,
// and the answers are taken up in order afterwards.
std::vector<MetaRead> read_all(const std::vector<const std::string*>& paths, const ScannedVars& orig_vars,
                               std::size_t threads) {
    std::vector<MetaRead> reads(paths.size());
    run_frame::for_each_index(paths.size(), threads, [&](std::size_t i) {
        MetaRead& read = reads[i];
        read = read_meta_json(*paths[i]);
        try {
            for (std::string& name : dependency_names(read.document, *paths[i])) {
                const bool available = is_dependency_available(orig_vars, dependency_expression(name));
                read.names.emplace_back(std::move(name), available);
            }
        } catch (...) {
            read.names_error = std::current_exception();
        }
        read.document = MetaDocument();  // only its names are taken up
    });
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
        std::optional<std::string> full_path;  // none: not in the catalogue
    };
    std::vector<Step> steps;
    std::unordered_set<std::string_view> taken;
    for (const auto& var : vars_to_analyze) {
        if (deps.vars_analyzed.count(var) || !taken.insert(var).second) continue;
        steps.push_back({&var, orig_vars.var_to_path_map.find(var)});
    }
    std::vector<const std::string*> paths;
    for (const Step& step : steps) {
        if (step.full_path) paths.push_back(&*step.full_path);
    }
    const std::vector<MetaRead> reads = read_all(paths, orig_vars, std::max<std::size_t>(deps.reader_threads, 1));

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
        const MetaRead& read = reads[next_read++];
        report(read, deps, *full_path, logger);
        if (read.names_error) std::rethrow_exception(read.names_error);
        bool has_missing = false;
        for (const auto& [name, available] : read.names) {
            if (available) {
                found_dependencies_ok.insert(name);
                continue;
            }
            has_missing = true;
            if (deps.get_combined_dependencies_ok_missing) found_dependencies_missing.insert(name);
            if (deps.get_missing_deps_per_var) missing_deps_per_var[var].insert(name);
        }
        (has_missing ? vars_with_missing_deps : vars_without_missing_deps).insert(var);
    }

    if (!found_dependencies_ok.empty()) {
        std::set<std::string> file_names;
        for (const auto& name : found_dependencies_ok) file_names.insert(name + ".var");
        for (auto& relpath : get_exact_or_latest_vars(file_names, orig_vars)) vars_deps_link.insert(std::move(relpath));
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

}  // namespace package_catalogue
