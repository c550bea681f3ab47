/*
 * Names an error by its dynamic type, demangled through the C++ ABI, and falls back to the mangled
 * name when that fails.
 */
#include "command_entry/error_kind.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace command_entry {

std::string error_kind(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    // The demangler allocates its result with malloc, so it must be released with std::free.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

}  // namespace command_entry
