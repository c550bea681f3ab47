#include "command_entry/commands.hpp"
#include "command_entry/result.hpp"

namespace command_entry {

void command_create_shortcut(const CliArgs&, const Config&, TruncatingLogger& logger) {
    return_failure("Create shortcut error: not built yet", "", logger);
}

}  // namespace command_entry
