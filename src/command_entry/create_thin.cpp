#include "command_entry/commands.hpp"
#include "command_entry/result.hpp"

namespace command_entry {

void command_create_thin(CliArgs&, const Config&, const package_catalogue::ScannedVars&, TruncatingLogger& logger,
                         const RunEnvironment&) {
    return_failure("Create or update Thin VaM error: not built yet", "", logger);
}

}  // namespace command_entry
