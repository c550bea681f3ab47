#include "platform/walk.hpp"

namespace platform {

void WalkVisitor::unlistable(const std::string&, const FsError& error) { throw error; }

void WalkVisitor::loop(const std::string& path) {
    throw FsError("A folder link leads back to a folder above it: '" + path + "' (walk)");
}

}  // namespace platform
