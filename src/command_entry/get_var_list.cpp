#include "command_entry/commands.hpp"
#include "command_entry/result.hpp"

namespace command_entry {

void command_get_var_list(const CliArgs&, const Config&, const package_catalogue::ScannedVars&,
                          TruncatingLogger& logger) {
    return_failure("Get var list error: not built yet", "", logger);
}

}  // namespace command_entry
