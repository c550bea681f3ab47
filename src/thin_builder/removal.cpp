#include "thin_builder/removal.hpp"

namespace thin_builder {}  // namespace thin_builder
