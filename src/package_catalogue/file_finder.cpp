// The generic file finder of the catalogue: files below a folder by the end of
// their names.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "package_catalogue/catalogue.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "platform/utf8.hpp"
#include "platform/walk.hpp"

namespace package_catalogue {

namespace {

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
    const std::size_t ending_size = platform::utf8::code_point_count(ending);
    const std::size_t valid_ending_size = platform::utf8::code_point_count(valid_ending);
    const std::size_t cut = ending_size > valid_ending_size ? ending_size - valid_ending_size : 0;
    std::vector<std::string> kept;
    for (auto& path : collected) {
        if (beginnings.count(std::string(platform::utf8::drop_last_code_points(path, cut))))
            kept.push_back(std::move(path));
    }
    return kept;
}

}  // namespace package_catalogue
