// One icon set: a MASCOTICON table (see icontable.h) of a module, bound to the module and
// stepping through its animation sequences.
#pragma once

#include <windows.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "text/win32handle.h"
#include "window/icons/iconmodule.h"
#include "window/icons/icontable.h"

class mascoticon {
public:
    // Validates and binds set `number` of `module`. Throws win32::error when the module
    // has no handle, the table is missing or a group that a sequence shows is missing,
    // and std::runtime_error("Invalid icon resource.") when the table is malformed.
    static mascoticon load(const iconmodule& module, int number);

    // Chooses sequence 0 (fetching), 1 (unseen mail present) or 2 (no unseen mail) and
    // shows its frame 0; answers that frame's duration like `frame`.
    int select(int sequence);
    // Shows frame k of the current sequence (the default icon while none is chosen) at
    // the current size and returns how long it stays in milliseconds, 0 for "for good".
    // A frame whose icon number is 0 stands for frame 0. When the picture cannot be
    // loaded the previous one stays.
    int frame(int k);

    // The size later frames are loaded at; the icon window uses the small-icon size in
    // the tray. Shows nothing by itself.
    void resize(int pixels) noexcept;

    const iconmodule& module() const noexcept { return _module; }
    int iconsize() const noexcept { return _table.iconsize(); }
    int frames() const noexcept { return _table.frames(); }
    int defaulticon() const noexcept { return _table.defaulticon(); }
    // The chosen sequence, -1 before `select`.
    int sequence() const noexcept { return _sequence; }
    int size() const noexcept { return _size; }
    int current() const noexcept { return _frame; }
    // The picture shown, owned by this set; null until a frame was shown.
    HICON icon() const noexcept { return _shown; }

private:
    // Pictures kept loaded at the current size: a frame shown again costs no loading, and a
    // set of many frames costs no more handles than this.
    static constexpr std::size_t kept = 16;

    mascoticon(iconmodule module, icontable table);

    iconmodule _module;
    icontable _table; // points into the module's resource, which `_module` keeps loaded
    int _sequence = -1;
    int _size;
    int _frame = 0;
    // By icon group.
    std::vector<std::pair<int, win32::icon>> _pictures;
    // The picture shown when it is not among `_pictures`.
    win32::icon _loose;
    HICON _shown = nullptr;
};
