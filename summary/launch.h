// Starting the mailer configured for a mailbox.
#pragma once

#include <string_view>

// Opens the program of a command line with its arguments through the shell, which also finds
// documents and programs on the search path. True when the shell accepted it; a refusal shows
// no message box.
bool launch_command(std::string_view line);
