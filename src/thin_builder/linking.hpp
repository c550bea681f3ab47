// Placing entries as hard links and directory junctions.
#pragma once

#include <string>
#include <vector>

#include "run_frame/logger.hpp"

namespace thin_builder {

// Places each named entry of `src_folder` into `dst_folder`, in the list's
// order: a file as a hard link (a copy keeping its timestamps where the link
// fails), anything else as a directory junction. A failure is reported and
// ends the run.
void link_list_of_files_or_dirs(const std::vector<std::string>& elements_list, const std::string& src_folder,
                                const std::string& dst_folder, run_frame::TruncatingLogger& logger);

// The junction `dst_item` leading to `src_item`, made through the file-system
// API (no command interpreter sees the paths); throws on failure with a text
// naming the junction, its target and the system's error.
void link_dir_win(const std::string& src_item, const std::string& dst_item);

}  // namespace thin_builder
