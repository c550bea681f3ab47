#include <stdexcept>

#include "platform/shortcut.hpp"

namespace platform {

void write_shortcut(const std::string&, const std::string&, const std::string&, const std::string&) {
    throw std::runtime_error("shortcut writer not built yet");
}

}  // namespace platform
