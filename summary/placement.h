// Where the summary window opens and how see-through it is while inactive.
#pragma once

#include "window/framework/keepvisible.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace listing {
// Half as wide and half as high as the desktop, centred on it.
rectangle centred(const rectangle& desktop);

// The rectangle the window opens with before its rows are known: the saved edges (left, top,
// right, bottom; an absent one keeps the centred default's) kept at least 8 pixels on the
// monitor `nearest` gives for it, so a window saved on a monitor that is gone comes back.
rectangle opening(const rectangle& desktop, const std::array<std::optional<int>, 4>& saved,
                  const std::function<rectangle(const rectangle&)>& nearest);

// The rectangle after the list asked for `extra` more pixels to show all rows: taller by that
// much, but moved up rather than past the desktop's bottom, and never above its top.
rectangle grown(rectangle rect, long extra, const rectangle& desktop);

// Sizes are saved as at 96 DPI, so that a window keeps its look on a monitor of another
// scale; positions are screen positions and stay as they are. `at_dpi` gives the saved edges
// for a monitor of `dpi`: right and bottom move with the scaled width and height (a size
// with one of its edges missing is left alone); `at_96` gives the rectangle to save.
std::array<std::optional<int>, 4> at_dpi(std::array<std::optional<int>, 4> saved, int dpi);
rectangle at_96(rectangle window, int dpi);

// The alpha of the window while it is not active; 255 means it is not layered at all.
int inactive_opacity(int percent);

// The settings text of a window rectangle, "left,top,right,bottom".
std::string text(const rectangle& rect);
} // namespace listing
