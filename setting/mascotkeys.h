// The values of "(mascot)": where the mascot was left and whether the program showed
// itself in the notification area instead. Written when the mascot window goes, read
// when the main window is made.
#pragma once

#include <optional>

#include "setting/repository.h"

namespace setting {
struct mascotkeys {
    // "position": the mascot's left and top edge, the width and height of the monitor it
    // was on, and whether it was always on top. A missing edge or size is the caller's to
    // choose (it depends on the desktop).
    std::optional<int> left, top, width, height;
    int topmost = 0;

    // "tray": non-zero while the program shows itself in the notification area.
    int tray = 0;
    // Whether "tray" is in the file at all: it is written at every exit, so its absence
    // means the first start.
    bool tray_saved = false;

    static mascotkeys read(const storage& mascot);
    // Writes both values, a missing edge or size as 0.
    void write(storage& mascot) const;
};
} // namespace setting
