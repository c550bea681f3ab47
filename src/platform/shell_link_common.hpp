// The Shell Link (.lnk) binary format as Microsoft publishes it: a writer of
// the few structures a launch shortcut needs, and a reader of the same ones.
// Pure byte work, so every platform builds it; the POSIX shortcut writer uses
// it where no shell object exists.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class ShellLinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The settings of a shortcut this program reads and writes, as UTF-8.
struct ShellLinkFields {
    std::string target;  // the local path the link starts
    std::string working_dir;
    std::string arguments;
};

// The bytes of a link file: ShellLinkHeader, a LinkInfo that holds the target
// as local base path (in the ANSI field, non-ASCII as '?', and in full as
// UTF-16), the working folder and the arguments as Unicode string data, and
// the terminal block. Throws ShellLinkError when a text does not fit the
// format (a string data entry longer than 65535 UTF-16 units).
std::string encode_shell_link(const ShellLinkFields& link);

// Reads target (LinkInfo's Unicode local base path when present, else the
// ANSI one joined with the common path suffix), working folder and arguments.
// Throws ShellLinkError on bytes that are not a well-formed link.
ShellLinkFields decode_shell_link(std::string_view bytes);

}  // namespace platform
