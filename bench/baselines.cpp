#include "baselines.hpp"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace bench {

namespace fs = std::filesystem;

namespace {

bool ends_with(const std::string& text, std::string_view ending) { return std::string_view(text).ends_with(ending); }

// Changes ASCII letters only, whatever the locale, so the other bytes of a UTF-8 name pass through
// untouched.
std::string lower(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

void copy_keeping_time(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to);
    fs::last_write_time(to, fs::last_write_time(from));
}

void copy_tree_keeping_times(const fs::path& from, const fs::path& to) {
    fs::create_directory(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        const fs::path target = to / entry.path().filename();
        if (entry.is_directory()) {
            copy_tree_keeping_times(entry.path(), target);
        } else {
            copy_keeping_time(entry.path(), target);
        }
    }
    // Set last, because creating entries inside the folder would move its modification time to
    // now.
    fs::last_write_time(to, fs::last_write_time(from));
}

// A file as a hard link, anything else as a symbolic link to its absolute
// path (what a junction is on this platform).
void link_item(const fs::path& from, const fs::path& to) {
    if (fs::is_regular_file(from)) {
        fs::create_hard_link(from, to);
    } else {
        fs::create_directory_symlink(fs::absolute(from), to);
    }
}

}  // namespace

std::vector<std::string> walk_var_files(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string& path = entry.path().native();
        // The match is case-sensitive. Symbolic links to folders are not entered.
        if (ends_with(path, ".var") && entry.is_regular_file()) found.push_back(path);
    }
    return found;
}

std::vector<std::string> walk_favourite_markers(const std::string& prefs_folder) {
    std::set<std::string> packages;
    const fs::path root(prefs_folder);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (ends_with(entry.path().native(), ".fav") && entry.is_regular_file()) {
            // The first component below the root names the package: A.B.1/Custom/x.fav gives
            // A.B.1.var. The set lists a package with several markers once and returns the names
            // sorted.
            packages.insert(entry.path().lexically_relative(root).begin()->native() + ".var");
        }
    }
    return {packages.begin(), packages.end()};
}

std::size_t read_meta_files(const std::string& addon_packages, const std::vector<std::string>& relpaths) {
    std::size_t names = 0;
    std::string bytes;
    for (const auto& relpath : relpaths) {
        const std::string path = (fs::path(addon_packages) / relpath).native();
        int code = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
        if (!archive) throw std::runtime_error("cannot open " + path);
        zip_stat_t st;
        zip_file_t* file = nullptr;
        if (zip_stat(archive, "meta.json", 0, &st) == 0) file = zip_fopen_index(archive, st.index, 0);
        if (!file) {
            zip_discard(archive);
            throw std::runtime_error("no meta.json in " + path);
        }
        // The buffer is reused from archive to archive. It holds its own copy of the text, so
        // parsing can wait until the archive is closed.
        bytes.resize(st.size);
        const zip_int64_t read = zip_fread(file, bytes.data(), st.size);
        zip_fclose(file);
        zip_discard(archive);
        if (read != static_cast<zip_int64_t>(st.size)) throw std::runtime_error("cannot read meta.json of " + path);
        const auto document = nlohmann::json::parse(bytes);
        // Counts the direct dependencies only; a package without the key adds nothing.
        if (const auto it = document.find("dependencies"); it != document.end()) names += it->size();
    }
    return names;
}

void build_thin_tree(const std::string& vam, const std::string& thin, const std::vector<std::string>& relpaths,
                     bool copy) {
    const fs::path from(vam), to(thin);
    fs::create_directories(to);
    std::ofstream(to / "__DO_NOT_DELETE_FILES_HERE__", std::ios::binary).close();
    for (const auto& entry : fs::directory_iterator(from)) {
        const std::string name = lower(entry.path().filename().native());
        if (name == "addonpackages" || name == "saves" || name.rfind("vam_palimor", 0) == 0) continue;
        const fs::path target = to / entry.path().filename();
        if (!copy) {
            link_item(entry.path(), target);
        } else if (entry.is_directory()) {
            copy_tree_keeping_times(entry.path(), target);
        } else {
            copy_keeping_time(entry.path(), target);
        }
    }

    const fs::path addon_from = from / "AddonPackages", addon_to = to / "AddonPackages";
    fs::create_directory(addon_to);
    std::unordered_set<std::string> folders;
    for (const auto& relpath : relpaths) {
        const fs::path target = addon_to / relpath;
        if (const fs::path parent = target.parent_path();
            parent != addon_to && folders.insert(parent.native()).second) {
            fs::create_directories(parent);
        }
        if (copy) {
            copy_keeping_time(addon_from / relpath, target);
        } else {
            fs::create_hard_link(addon_from / relpath, target);
        }
    }

    const fs::path saves_from = from / "Saves", saves_to = to / "Saves";
    fs::create_directory(saves_to);
    for (const auto& entry : fs::directory_iterator(saves_from)) {
        if (lower(entry.path().filename().native()) == "scene") continue;
        link_item(entry.path(), saves_to / entry.path().filename());
    }
}

// A path that does not exist is no error, so a caller can clear the target before the first build.
void remove_tree(const std::string& path) { fs::remove_all(path); }

}  // namespace bench
