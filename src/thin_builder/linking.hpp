// Placing entries as hard links and directory junctions.
#pragma once

#include <string>
#include <vector>

#include "command_entry/logger.hpp"

namespace thin_builder {

void link_list_of_files_or_dirs(const std::vector<std::string>& elements_list,
                                const std::string& src_folder, const std::string& dst_folder,
                                command_entry::TruncatingLogger& logger);

// The junction `dst_item` leading to `src_item`; throws on failure.
void link_dir_win(const std::string& src_item, const std::string& dst_item);

}  // namespace thin_builder
