/*
 * Works out the summary window's rectangles from numbers alone; the desktop, the DPI and the
 * monitor lookup come from the caller. A first rectangle is the centred default overlaid with the
 * saved edges and then pulled onto a monitor. The two DPI functions scale in opposite directions
 * and leave left and top where they are.
 */
#include "summary/placement.h"

#include "summary/fields.h"

#include <algorithm>
#include <cmath>

namespace listing {
rectangle centred(const rectangle& desktop)
{
    rectangle r = desktop;
    // Both values are negative or zero for a normal desktop, so subtracting them moves left and
    // top inwards: a width of 1920 gives dx -480 and edges 480 and 1440.
    long dx = (r.left - r.right) / 4, dy = (r.top - r.bottom) / 4;
    r.left -= dx;
    r.right += dx;
    r.top -= dy;
    r.bottom += dy;
    return r;
}

rectangle opening(const rectangle& desktop, const std::array<std::optional<int>, 4>& saved,
                  const std::function<rectangle(const rectangle&)>& nearest)
{
    rectangle r = centred(desktop);
    long* edges[] = {&r.left, &r.top, &r.right, &r.bottom};
    for (std::size_t i = 0; i < saved.size(); ++i)
        if (saved[i]) *edges[i] = *saved[i];
    keepvisible(r, nearest(r), 8);
    return r;
}

rectangle grown(rectangle r, long extra, const rectangle& desktop)
{
    if (extra <= 0) return r;
    r.bottom += extra;
    if (r.bottom > desktop.bottom) {
        // Uses the overshooting bottom, so it must run before the next line: bottom 1210 on a 1080
        // desktop moves a top of 270 to 140.
        r.top = std::max(r.top - (r.bottom - desktop.bottom), desktop.top);
        r.bottom = desktop.bottom;
    }
    return r;
}

namespace {
long rescaled(long size, int to, int from)
{
    // Rounds to the nearest pixel, halves away from zero: 101 from 96 to 144 DPI is 151.5 and
    // gives 152.
    return std::lround(static_cast<double>(size) * to / from);
}
} // namespace

std::array<std::optional<int>, 4> at_dpi(std::array<std::optional<int>, 4> saved, int dpi)
{
    // Index 0 pairs left with right, index 1 top with bottom.
    for (std::size_t near : {0u, 1u}) {
        auto& far = saved[near + 2];
        if (saved[near] && far)
            far = *saved[near] + static_cast<int>(rescaled(*far - *saved[near], dpi, 96));
    }
    return saved;
}

rectangle at_96(rectangle r, int dpi)
{
    r.right = r.left + rescaled(r.right - r.left, 96, dpi);
    r.bottom = r.top + rescaled(r.bottom - r.top, 96, dpi);
    return r;
}

// Integer division drops the fraction before the subtraction: 50 percent is 127, which leaves 128.
int inactive_opacity(int percent)
{
    // The dialog offers 0 to 100; a hand-edited value beyond that would wrap the alpha byte.
    return 255 - std::clamp(percent, 0, 100) * 255 / 100;
}

std::string text(const rectangle& r)
{
    return fields({static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
                   static_cast<int>(r.bottom)});
}
} // namespace listing
