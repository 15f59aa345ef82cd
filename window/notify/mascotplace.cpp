/*
 * Scales a saved position to another monitor in 64-bit integers, then has keepvisible pull the
 * square back into view.
 */
#include "window/notify/mascotplace.h"

long muldiv(long value, long numerator, long denominator)
{
    if (denominator == 0) return value;
    long long product = static_cast<long long>(value) * numerator;
    long long half = (denominator < 0 ? -denominator : denominator) / 2;
    bool negative = (product < 0) != (denominator < 0);
    // Half the divisor goes onto the magnitude and the sign returns last: 5 × -1 / 2 gives (5 + 1)
    // / 2 = 3, hence -3.
    long long magnitude = (product < 0 ? -product : product) + half;
    long long quotient =
        magnitude / (denominator < 0 ? -static_cast<long long>(denominator) : denominator);
    return static_cast<long>(negative ? -quotient : quotient);
}

rectangle placemascot(const savedplace& saved, const rectangle& monitor, long size)
{
    long left =
        monitor.left + muldiv(saved.left - monitor.left, monitor.right - monitor.left, saved.width);
    long top =
        monitor.top + muldiv(saved.top - monitor.top, monitor.bottom - monitor.top, saved.height);
    rectangle place{left, top, left + size, top + size};
    keepvisible(place, monitor, size / 4);
    return place;
}
