#include "summary/placement.h"

#include "summary/fields.h"

#include <algorithm>

namespace listing {
rectangle centred(const rectangle& desktop)
{
    rectangle r = desktop;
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
        r.top = std::max(r.top - (r.bottom - desktop.bottom), desktop.top);
        r.bottom = desktop.bottom;
    }
    return r;
}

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
