/*
 * Cuts a line at the first space outside double quotes, which stay in the first part; an unclosed
 * quote takes the whole line.
 */
#include "summary/command_line.h"

namespace listing {
command split_command(std::string_view line)
{
    bool quoted = false;
    std::size_t end = 0;
    for (; end < line.size(); ++end) {
        if (line[end] == '"')
            quoted = !quoted;
        else if (line[end] == ' ' && !quoted)
            break;
    }
    command c{std::string(line.substr(0, end)), {}};
    if (end < line.size()) {
        std::size_t start = line.find_first_not_of(" \t", end + 1);
        // If only blanks follow, the arguments stay empty.
        if (start != std::string_view::npos) c.arguments = line.substr(start);
    }
    return c;
}
} // namespace listing
