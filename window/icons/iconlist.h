// The icon sets a user can choose: the program's own, then those of the DLLs and icon
// files in the program's folder.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "text/win32handle.h"
#include "window/icons/iconmodule.h"

// One selectable set: its name in the settings (see iconname.h), the size its picture
// was loaded at, and the picture.
struct iconspec {
    std::string spec;
    int size = 0;
    win32::icon icon;

    iconspec(std::string spec, int size, win32::icon icon);
    // The preview of the set that `spec` names: its default icon at the set's icon size,
    // but no larger than `largest`. A set that cannot be loaded shows the system's
    // question-mark icon at size 64.
    iconspec(std::string spec, int largest);
};

class iconlist : public std::vector<iconspec>, public iconmodule::accept {
public:
    iconlist() = default;
    iconlist(iconlist&&) = default;
    iconlist& operator=(iconlist&&) = default;

    // Appends every set found: the program's sets (set 1 named ""), then those of each
    // "*.dll" and then each "*.ico" file of the program's folder, named "N,file".
    void build();
    // Appends set `number` with its default icon at its icon size, at most 64 pixels.
    void operator()(int number, mascoticon& set) override;
};
