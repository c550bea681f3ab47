#include "thin_builder/shortcuts.hpp"

namespace thin_builder {

void generate_shortcuts(const command_entry::Config&, bool, bool, bool, bool, const std::optional<std::string>&,
                        const std::string&) {}

}  // namespace thin_builder
