#include "command_entry/commands.hpp"
#include "command_entry/result.hpp"

namespace command_entry {

void command_delete_thin(const Config&, TruncatingLogger& logger) {
    return_failure("delete-thin: not built yet", "", logger);
}

}  // namespace command_entry
