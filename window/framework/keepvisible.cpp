#include "window/framework/keepvisible.h"

namespace {
// Moves the span [low, high) onto [min, max) when it lies wholly outside it.
void keep(long& low, long& high, long min, long max)
{
    long shift = 0;
    if (high <= min) {
        shift = min - high;
    } else if (low >= max) {
        shift = max - low;
    }
    low += shift;
    high += shift;
}
} // namespace

void keepvisible(rectangle& rect, const rectangle& area, long margin)
{
    keep(rect.left, rect.right, area.left + margin, area.right - margin);
    keep(rect.top, rect.bottom, area.top + margin, area.bottom - margin);
}
