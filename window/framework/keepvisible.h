// Keeping a window reachable on a monitor. Portable: plain rectangle arithmetic.
#pragma once

// Edges in screen pixels; right and bottom are exclusive, as in a Win32 RECT.
struct rectangle {
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
};

// Moves `rect`, without resizing it, so that it touches `area` shrunk by `margin` on
// every side: a rectangle wholly left of the shrunk area ends with its right edge on
// the area's left edge, one wholly right of it with its left edge on the right edge,
// and likewise vertically. With a margin of a quarter of the window's size at least
// that quarter stays on the area.
void keepvisible(rectangle& rect, const rectangle& area, long margin);
