// The shortcut in the user's Startup folder that starts the program with the logon. It is
// found by its target, whatever its file name; nothing about it is kept in the settings.
// The calling thread must have initialised COM.
#pragma once

#include <string>

struct startup_link {
    // The running executable; empty when its path cannot be had.
    std::string program;
    // The shortcut in the Startup folder whose target is the program; empty when none.
    std::string shortcut;
};

// A shortcut file as the search reads it; the shell's link component in the program.
class shortcut_reader {
public:
    virtual ~shortcut_reader() = default;
    // Loads the shortcut file and answers its target; empty when it cannot be read.
    virtual std::string load(const std::string& file) = 0;
    // The target after the shell resolved the loaded shortcut again, without asking the
    // user and without searching the disk.
    virtual std::string resolve() = 0;
    // Saves the resolved shortcut back to its file.
    virtual void save() = 0;
};

// The shortcut in `folder` whose target is `program`, empty when none. A broken one that
// resolves to the program counts, and with update it is saved with the resolved target.
std::string find_shortcut(const std::string& folder, const std::string& program, bool update,
                          shortcut_reader& reader);

// With update, a shortcut whose target the shell had to resolve again is saved back with
// the resolved target.
startup_link find_startup_link(bool update);

// Creates the shortcut (named after the executable) or deletes the one found, so that the
// folder matches `wanted`. False when that failed; true when nothing had to change.
bool set_startup_link(const startup_link& link, bool wanted);
