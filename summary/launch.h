// Starting the mailer configured for a mailbox, or the user's default mail program.
#pragma once

#include <string_view>

// Opens the program of a command line with its arguments through the shell, which also finds
// documents and programs on the search path. True when the shell accepted it; a refusal shows
// no message box.
bool launch_command(std::string_view line);

// Starts the program registered for "mailto:" by itself, so that it opens on the user's mail
// rather than on a new message. A program that is also the web browser gets "mailto:" to
// open instead: started alone it would show no mail. False when no program is registered or
// the shell refused it; a refusal shows no message box.
bool launch_default_mailer();
