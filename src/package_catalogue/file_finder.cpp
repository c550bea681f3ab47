// The generic file finder of the catalogue: files below a folder by the end of
// their names.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "package_catalogue/catalogue.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/walk.hpp"

namespace package_catalogue {

namespace {

std::size_t code_point_count(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The text less its last `n` code points.
std::string_view drop_last_code_points(std::string_view text, std::size_t n) {
    std::size_t end = text.size();
    while (n > 0 && end > 0) {
        --end;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        --n;
    }
    return text.substr(0, end);
}

// The files below a folder whose names end with `ending`, top-down, folder
// by folder, each folder's own files first; links to folders are not
// entered, and a folder that cannot be listed holds nothing.
class FilesEndingWith final : public platform::WalkVisitor {
public:
    FilesEndingWith(std::string_view ending, std::vector<std::string>& out) : ending_(ending), out_(out) {}

    std::vector<std::size_t> visit(platform::WalkFolder& folder,
                                   const std::vector<platform::WalkEntry>& entries) override {
        std::vector<std::size_t> sub_folders;
        for (const auto& entry : entries) {
            if (entry.kind == platform::WalkEntry::Kind::folder) {
                if (!entry.link) sub_folders.push_back(entry.position);
            } else if (std::string_view(entry.name).ends_with(ending_)) {
                out_.push_back(platform::join(folder.path(), entry.name));
            }
        }
        return sub_folders;
    }
    void unlistable(const std::string&, const platform::FsError&) override {}

private:
    std::string_view ending_;
    std::vector<std::string>& out_;
};

}  // namespace

std::vector<std::string> find_files_eding_with(const std::string& folder_path, std::string_view ending,
                                               const std::vector<std::string>& valid_beginnings,
                                               std::string_view valid_ending) {
    std::vector<std::string> collected;
    FilesEndingWith files(ending, collected);
    platform::walk(platform::make_absolute(folder_path), platform::WalkOptions{platform::LinkPolicy::skip}, files);
    if (valid_beginnings.empty()) return collected;

    const std::unordered_set<std::string> beginnings(valid_beginnings.begin(), valid_beginnings.end());
    const std::size_t ending_size = code_point_count(ending);
    const std::size_t valid_ending_size = code_point_count(valid_ending);
    const std::size_t cut = ending_size > valid_ending_size ? ending_size - valid_ending_size : 0;
    std::vector<std::string> kept;
    for (auto& path : collected) {
        if (beginnings.count(std::string(drop_last_code_points(path, cut)))) kept.push_back(std::move(path));
    }
    return kept;
}

}  // namespace package_catalogue
