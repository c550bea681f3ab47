// Launch shortcuts for the Thin VaM.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "run_frame/records.hpp"

namespace thin_builder {

void generate_shortcuts(const run_frame::Config& config, bool all_shortcuts = true, bool desktop = false,
                        bool openvr = false, bool exe = false,
                        const std::optional<std::string>& output_path = std::nullopt,
                        const std::string& preset_name = "");

void shortcut_from_cfg(const std::map<std::string, std::string>& shortcut_paths_dict, const std::string& shortcut_type,
                       const std::string& shortcut_file, const std::string& shortcut_work_dir,
                       const run_frame::Config& config);

void save_shortcut(const std::string& path, const std::string& target, const std::string& shortcut_work_dir,
                   const std::optional<std::vector<std::string>>& arguments = std::nullopt);

}  // namespace thin_builder
