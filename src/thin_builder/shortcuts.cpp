#include "thin_builder/shortcuts.hpp"

#include <array>

#include "platform/paths.hpp"
#include "platform/shortcut.hpp"

namespace thin_builder {

namespace {

struct ShortcutKind {
    const char* key;
    const char* file_name_ending;
    const char* target_file;
};

// In the order the shortcuts are written.
constexpr std::array<ShortcutKind, 3> kKinds = {{
    {"desktop", " - Launch (Desktop Mode).lnk", "VaM (Desktop Mode).bat"},
    {"openvr", " - Launch (OpenVR).lnk", "VaM (OpenVR).bat"},
    {"exe", " - Launch VaM.exe.lnk", "VaM.exe"},
}};

}  // namespace

void generate_shortcuts(const run_frame::Config& config, bool all_shortcuts, bool desktop, bool openvr, bool exe,
                        const std::optional<std::string>& output_path, const std::string& preset_name) {
    const std::string output_folder = output_path && !output_path->empty() ? *output_path : config.vam_path;
    // The preset name goes in exactly as received, blanks and all.
    const std::string add_name = " - " + preset_name + " ";
    std::map<std::string, std::string> shortcut_paths_dict;
    for (const ShortcutKind& kind : kKinds) {
        shortcut_paths_dict[kind.key] = platform::join(output_folder, "VaM_Palimor" + add_name + kind.file_name_ending);
    }
    const std::string shortcut_work_dir = platform::make_absolute(config.vam_thin_path);

    const std::array<bool, 3> selected = {desktop, openvr, exe};
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (all_shortcuts || selected[i]) {
            shortcut_from_cfg(shortcut_paths_dict, kKinds[i].key, kKinds[i].target_file, shortcut_work_dir, config);
        }
    }
}

void shortcut_from_cfg(const std::map<std::string, std::string>& shortcut_paths_dict, const std::string& shortcut_type,
                       const std::string& shortcut_file, const std::string& shortcut_work_dir,
                       const run_frame::Config& config) {
    const std::string path = platform::make_absolute(shortcut_paths_dict.at(shortcut_type));
    const std::string target = platform::make_absolute(platform::join(config.vam_thin_path, shortcut_file));
    save_shortcut(path, target, shortcut_work_dir);
}

void save_shortcut(const std::string& path, const std::string& target, const std::string& shortcut_work_dir,
                   const std::optional<std::vector<std::string>>& arguments) {
    // No arguments and an empty list both give an empty string. Texts are joined with single
    // blanks and no quoting, so an argument containing a blank must arrive already quoted.
    const std::vector<std::string> texts = arguments.value_or(std::vector<std::string>{});
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) joined += ' ';
        joined += texts[i];
    }
    platform::write_shortcut(path, target, joined, shortcut_work_dir);
}

}  // namespace thin_builder
