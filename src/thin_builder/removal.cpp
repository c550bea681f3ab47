#include "thin_builder/removal.hpp"

#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "run_frame/result.hpp"
#include "thin_builder/thin_build.hpp"

namespace thin_builder {

namespace {

// The "." or ".." of a probe is resolved by the text of the path, as the
// Windows file API does, so that a link at `remove_path` cannot move the probe
// somewhere else.
std::string probe_path(const std::string& remove_path, const std::string& relpath, const char* name) {
    // For "T/AddonPackages" with ".." and "VaM.exe" the joined text "T/AddonPackages/../VaM.exe"
    // folds to "T/VaM.exe". For "T" with "." the result is the same file.
    return platform::normalise(platform::join(remove_path, relpath, name));
}

// `folder` ends in a separator only at a root.
bool starts_with_folder(const std::string& path, const std::string& folder, char separator) {
    // The size test comes first; past it, the path is at least as long as the folder, which the
    // index below relies on.
    if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    // With folder "/a/b", the paths "/a/b" and "/a/b/c" pass, while "/a/bc" fails because "c"
    // stands where the separator must be. With the root "/" the separator is already part of the
    // folder, so "/a" passes on the second test. The folder must not be empty when the path is
    // longer, since its last character is read.
    return path.size() == folder.size() || folder.back() == separator || path[folder.size()] == separator;
}

// The marks of a Thin VaM, removed last so that a removal that stops
// part-way leaves a folder that the next run still recognises; the warning
// file, the one mark of a copy build, goes last of all.
const std::vector<std::string>& marks_removed_last() {
    static const std::vector<std::string> names = {"VaM.exe", WARNING_FILE_NAME};
    return names;
}

}  // namespace

bool is_linked_file(const std::string& file_path) { return platform::link_count(file_path) > 1; }

bool is_in_thin(const std::string& remove_path, const std::string& relpath_to_thin_vampath,
                const std::string& vam_exe_path) {
    const std::string thin_vam_exe_path = probe_path(remove_path, relpath_to_thin_vampath, "VaM.exe");
    const std::string warning_file_path = probe_path(remove_path, relpath_to_thin_vampath, WARNING_FILE_NAME);
    // Only a file's names count (a folder's link count says nothing), and only
    // when one of them is this installation's VaM.exe.
    const platform::EntryStatus exe = platform::entry_status(thin_vam_exe_path);
    if (exe.kind == platform::OwnKind::file && exe.link_count > 1) {
        const std::optional<platform::FileIdentity> main_exe = platform::find_file_identity(vam_exe_path);
        if (main_exe && *main_exe == exe.identity) return true;
    }
    return platform::exists(warning_file_path);
}

void remove_thin_dir(const std::string& remove_path, const std::string& relpath_to_thin_vampath,
                     const std::string& vam_exe_path, run_frame::TruncatingLogger& logger) {
    if (!is_in_thin(remove_path, relpath_to_thin_vampath, vam_exe_path)) {
        run_frame::return_failure("safe_rm_error", "Failed remove thin dir " + platform::make_absolute(remove_path),
                                  logger);
    }
    // The folder the guard looked at is the one removed: one swapped in
    // meanwhile makes the removal fail instead.
    const platform::EntryStatus recognised = platform::entry_status(remove_path);
    std::optional<platform::FileIdentity> expected;
    if (recognised.kind == platform::OwnKind::folder) expected = recognised.identity;
    const bool is_root = platform::normalise(relpath_to_thin_vampath) == ".";
    platform::remove_tree(remove_path, is_root ? marks_removed_last() : std::vector<std::string>{}, expected);
}

void delete_dir_or_link(const std::string& remove_path, const std::string& relpath_to_thin_vampath,
                        const std::string& vam_exe_path, run_frame::TruncatingLogger& logger) {
    if (!is_in_thin(remove_path, relpath_to_thin_vampath, vam_exe_path)) {
        run_frame::return_failure("safe_rm_error", "Failed rmdir/unlink " + platform::make_absolute(remove_path),
                                  logger);
    }
    // An empty folder, a junction or link itself, or a file: never recursive,
    // and from a handle of the Thin VaM's own folder.
    platform::remove_entry(remove_path);
}

void remove_safe(const std::string& remove_path, const std::string& relpath_to_thin_vampath,
                 const std::string& vam_exe_path, run_frame::TruncatingLogger& logger) {
    if (!is_in_thin(remove_path, relpath_to_thin_vampath, vam_exe_path)) {
        run_frame::return_failure("safe_remove_error", "Failed remove " + platform::make_absolute(remove_path), logger);
    }
    platform::remove_file(remove_path);
}

void remove_if_inside(const std::string& remove_path, const std::string& common_base_path,
                      run_frame::TruncatingLogger& logger) {
    const std::string file_path = platform::normalise(remove_path);
    const std::string directory_path = platform::normalise(common_base_path);
    // A separator must follow the base, so that a sibling whose name merely
    // begins with the base's name does not pass.
    if (!starts_with_folder(file_path, directory_path, platform::sep)) {
        run_frame::return_failure("safe_remove_error",
                                  "Failed due to not same base path " + file_path + " " + directory_path, logger);
    }
    platform::remove_file(remove_path);
}

// Drops unwanted characters instead of replacing them, then trims blanks at both ends: " a/b? "
// becomes " ab " and then "ab". Different names can therefore end up equal, as "a/b" and "ab" do.
// Bytes of non-ASCII UTF-8 characters fail every range and vanish.
std::string convert_valid_file_name(const std::string& name) {
    std::string valid_file_name;
    for (const char c : name) {
        const bool valid = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                           c == '.' || c == '_' || c == '-';
        if (valid) valid_file_name += c;
    }
    const std::size_t begin = valid_file_name.find_first_not_of(' ');
    // Nothing but blanks, or nothing at all, is left. Without this return, substr would throw on
    // npos, so callers have to expect an empty name.
    if (begin == std::string::npos) return "";
    const std::size_t end = valid_file_name.find_last_not_of(' ');
    return valid_file_name.substr(begin, end - begin + 1);
}

// Moves a path from one folder to another by text alone: "/a/b/c.var" with "/a/b" and "/x" leaves
// "/c.var", then "c.var", and gives "/x/c.var". A path outside the first folder throws with its
// normalised form as the message, and no logger is involved.
std::string replace_folder_path(const std::string& file_path, const std::string& first_folder_path,
                                const std::string& second_folder_path, char separator) {
    const std::string file = platform::normalise(file_path, separator);
    const std::string first = platform::normalise(first_folder_path, separator);
    const std::string second = platform::normalise(second_folder_path, separator);
    if (!starts_with_folder(file, first, separator)) throw std::runtime_error(file);
    std::string rest = file.substr(first.size());
    // When the first folder is a root, its separator went with the prefix and there is none left
    // to strip: "/a" under "/" leaves "a". The empty test covers a path equal to the folder.
    if (!rest.empty() && rest.front() == separator) rest.erase(0, 1);
    return platform::join(second, rest, separator);
}

namespace {

// The path and every folder above it, by text, from the path itself upward.
std::vector<std::string> path_and_ancestors(const std::string& absolute) {
    std::vector<std::string> chain;
    for (std::string path = absolute; !path.empty(); path = platform::parent_path(path)) chain.push_back(path);
    return chain;
}

// Whether some existing one of `paths` is the entry `identity` names.
bool any_is(const std::vector<std::string>& paths, const platform::FileIdentity& identity) {
    for (const std::string& path : paths) {
        const std::optional<platform::FileIdentity> found = platform::find_file_identity(path);
        if (found && *found == identity) return true;
    }
    return false;
}

}  // namespace

void refuse_thin_path_overlapping_main(const run_frame::Config& config, run_frame::TruncatingLogger& logger) {
    const std::string thin = platform::make_absolute(config.vam_thin_path);
    const std::string main = platform::make_absolute(config.vam_path);
    const std::string thin_resolved = platform::resolve_links(thin);
    const std::string main_resolved = platform::resolve_links(main);
    // Both the written and the resolved forms count: a Thin VaM reached through
    // a link inside the main installation would be filled by walking it.
    bool overlapping = platform::is_same_or_inside(thin_resolved, main_resolved) ||
                       platform::is_same_or_inside(main_resolved, thin_resolved) ||
                       platform::is_same_or_inside(thin, main) || platform::is_same_or_inside(main, thin);
    // No text shows every other name of a folder (a bind mount, a share, a
    // second drive letter, the same volume mounted twice); its identity does.
    // The Thin VaM or a folder above it that is the main installation: the
    // Thin VaM is it or lies inside it. The main installation or a folder
    // above it that is the Thin VaM: the Thin VaM contains it. (A folder above
    // both is no match: that is where a Thin VaM beside the installation is.)
    if (!overlapping) {
        const std::optional<platform::FileIdentity> main_identity = platform::find_file_identity(main);
        const std::optional<platform::FileIdentity> thin_identity = platform::find_file_identity(thin);
        std::vector<std::string> thin_chain = path_and_ancestors(thin);
        for (const std::string& path : path_and_ancestors(thin_resolved)) thin_chain.push_back(path);
        std::vector<std::string> main_chain = path_and_ancestors(main);
        for (const std::string& path : path_and_ancestors(main_resolved)) main_chain.push_back(path);
        overlapping = (main_identity && any_is(thin_chain, *main_identity)) ||
                      (thin_identity && any_is(main_chain, *thin_identity));
    }
    if (overlapping) run_frame::return_failure("safe_rm_error", "Failed remove thin dir " + thin, logger);
}

}  // namespace thin_builder
