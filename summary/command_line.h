// A mailer command line cut into the program the shell opens and the arguments it passes.
#pragma once

#include <string>
#include <string_view>

namespace listing {
struct command {
    // Up to the first space outside double quotes; the quotes stay in it.
    std::string program;
    // From the first character after that space that is neither a space nor a tab; empty
    // when there are none.
    std::string arguments;
};

command split_command(std::string_view line);
} // namespace listing
