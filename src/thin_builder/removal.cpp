/*
 * Deletes entries of a Thin VaM, each time only after a check, and supplies path helpers that
 * share the same prefix test. Three of the deleting functions go through refuse_unless_in_thin,
 * which asks is_in_thin for evidence on disk; remove_if_inside compares path text instead. A
 * failed check goes to return_failure, which ends the run, so the deletion on the next line is
 * reached only when the check has passed. The caller states with "." or ".." whether the entry is
 * the Thin VaM itself or lies directly in it.
 */
#include "thin_builder/removal.hpp"

#include <stdexcept>

#include "command_entry/result.hpp"
#include "platform/fs.hpp"
#include "platform/paths.hpp"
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

// Ends the run with `error_code` and `message_prefix` followed by the
// absolute path unless the guard recognises the Thin VaM around `remove_path`.
void refuse_unless_in_thin(const std::string& remove_path, const std::string& relpath_to_thin_vampath,
                           const char* error_code, const char* message_prefix,
                           command_entry::TruncatingLogger& logger) {
    if (!is_in_thin(remove_path, relpath_to_thin_vampath)) {
        command_entry::return_failure(error_code, message_prefix + platform::make_absolute(remove_path), logger);
    }
}

}  // namespace

bool is_linked_file(const std::string& file_path) { return platform::link_count(file_path) > 1; }

bool is_in_thin(const std::string& remove_path, const std::string& relpath_to_thin_vampath) {
    const std::string thin_vam_exe_path = probe_path(remove_path, relpath_to_thin_vampath, "VaM.exe");
    const std::string warning_file_path = probe_path(remove_path, relpath_to_thin_vampath, WARNING_FILE_NAME);
    // The link count is asked only of a file that exists.
    if (platform::exists(thin_vam_exe_path) && is_linked_file(thin_vam_exe_path)) return true;
    // A copied VaM.exe has a single name, so a Thin VaM built in copy mode is recognised by this
    // file alone.
    return platform::exists(warning_file_path);
}

void remove_thin_dir(const std::string& remove_path, const std::string& relpath_to_thin_vampath,
                     command_entry::TruncatingLogger& logger) {
    refuse_unless_in_thin(remove_path, relpath_to_thin_vampath, "safe_rm_error", "Failed remove thin dir ", logger);
    platform::remove_tree(remove_path);
}

void delete_dir_or_link(const std::string& remove_path, const std::string& relpath_to_thin_vampath,
                        command_entry::TruncatingLogger& logger) {
    refuse_unless_in_thin(remove_path, relpath_to_thin_vampath, "safe_rm_error", "Failed rmdir/unlink ", logger);
    // Windows deletes a link to a folder through its directory call, not its file call, so the
    // directory attribute picks the branch.
    if (platform::has_directory_attribute(remove_path)) {
        platform::remove_empty_dir_or_link(remove_path);
    } else {
        platform::remove_file(remove_path);
    }
}

// The same guard as above, but reported as "safe_remove_error", and with no branch for folders:
// the entry must be a file.
void remove_safe(const std::string& remove_path, const std::string& relpath_to_thin_vampath,
                 command_entry::TruncatingLogger& logger) {
    refuse_unless_in_thin(remove_path, relpath_to_thin_vampath, "safe_remove_error", "Failed remove ", logger);
    platform::remove_file(remove_path);
}

void remove_if_inside(const std::string& remove_path, const std::string& common_base_path,
                      command_entry::TruncatingLogger& logger) {
    // Both sides are normalised before the comparison. With base "/a/base", the path
    // "/a/base/../other" becomes "/a/other" and is refused, although its raw text begins with the
    // base.
    const std::string file_path = platform::normalise(remove_path);
    const std::string directory_path = platform::normalise(common_base_path);
    // A separator must follow the base, so that a sibling whose name merely
    // begins with the base's name does not pass.
    if (!starts_with_folder(file_path, directory_path, platform::sep)) {
        command_entry::return_failure("safe_remove_error",
                                      "Failed due to not same base path " + file_path + " " + directory_path,
                                      logger);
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

void refuse_thin_path_overlapping_main(const command_entry::Config& config,
                                       command_entry::TruncatingLogger& logger) {
    const std::string thin = platform::make_absolute(config.vam_thin_path);
    const std::string main = platform::make_absolute(config.vam_path);
    // Containment is tested both ways. With the main installation at "/g/VaM", a Thin VaM at
    // "/g/VaM/t" lies inside it, and one at "/g" contains it, so that clearing the Thin VaM would
    // take the main installation along.
    const std::string thin_resolved = platform::resolve_links(thin);
    const std::string main_resolved = platform::resolve_links(main);
    // Both the written and the resolved forms count: a Thin VaM reached through
    // a link inside the main installation would be filled by walking it.
    const bool overlapping = platform::is_same_or_inside(thin_resolved, main_resolved) ||
                             platform::is_same_or_inside(main_resolved, thin_resolved) ||
                             platform::is_same_or_inside(thin, main) || platform::is_same_or_inside(main, thin);
    if (overlapping) command_entry::return_failure("safe_rm_error", "Failed remove thin dir " + thin, logger);
}

}  // namespace thin_builder
