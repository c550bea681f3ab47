// Windows shell links (.lnk files).
#pragma once

#include <string>

namespace platform {

// Writes a shell link at `lnk_path` that starts `target` with `arguments` in
// `working_dir`; nothing else is set. Throws std::runtime_error on failure
// (for example a folder of `lnk_path` that does not exist).
void write_shortcut(const std::string& lnk_path, const std::string& target, const std::string& arguments,
                    const std::string& working_dir);

}  // namespace platform
