// Removal that only touches what it recognises as a Thin VaM.
#pragma once

#include <string>

#include "platform/paths.hpp"
#include "run_frame/logger.hpp"
#include "run_frame/records.hpp"

namespace thin_builder {

// Whether the entry itself (a link is not followed) has more than one name.
bool is_linked_file(const std::string& file_path);
// The removal guard: the Thin VaM at `remove_path` joined with
// `relpath_to_thin_vampath` ("." or "..") holds the warning file, or a VaM.exe
// that is a regular file with more than one name and one of them the main
// installation's `vam_exe_path` (what a link build of this installation
// leaves; another installation's VaM.exe with two names is no mark).
bool is_in_thin(const std::string& remove_path, const std::string& relpath_to_thin_vampath,
                const std::string& vam_exe_path);
// Removes the whole tree, never entering a link or a mount point, the marks
// of a Thin VaM last; refuses with "safe_rm_error" when the guard does not
// recognise the Thin VaM.
void remove_thin_dir(const std::string& remove_path, const std::string& relpath_to_thin_vampath,
                     const std::string& vam_exe_path, run_frame::TruncatingLogger& logger);
// Removes one entry (an empty folder, a link, a file), never recursively;
// refuses with "safe_rm_error" when the guard does not recognise the Thin VaM.
void delete_dir_or_link(const std::string& remove_path, const std::string& relpath_to_thin_vampath,
                        const std::string& vam_exe_path, run_frame::TruncatingLogger& logger);
void remove_safe(const std::string& remove_path, const std::string& relpath_to_thin_vampath,
                 const std::string& vam_exe_path, run_frame::TruncatingLogger& logger);
void remove_if_inside(const std::string& remove_path, const std::string& common_base_path,
                      run_frame::TruncatingLogger& logger);
std::string convert_valid_file_name(const std::string& name);
std::string replace_folder_path(const std::string& file_path, const std::string& first_folder_path,
                                const std::string& second_folder_path, char separator = platform::sep);

// Refuses ("safe_rm_error", "Failed remove thin dir <path>") a Thin VaM path
// that is, contains or lies inside the main installation: by the text of the
// written and the resolved paths, and by file identity, so that another name
// of the main installation (a bind mount, a share, a second drive letter) is
// refused as well.
void refuse_thin_path_overlapping_main(const run_frame::Config& config, run_frame::TruncatingLogger& logger);

}  // namespace thin_builder
