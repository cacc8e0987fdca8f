// The command line's parser: argv into one command's options. Each
// subcommand's flags live in a file of their own (<command>_flags), the
// value checks in values.
#pragma once

#include "driver/cli/command_options.hpp"

namespace loopwalk {

// Parses the command line; help goes to standard output. Throws OptionError.
Command parse_command_line(int argc, const char* const* argv);

} // namespace loopwalk
