/*
 * Converts minutes to milliseconds and counts down waits that double up to a bound.
 */
#include "mailbox/engine/schedule.h"

#include <algorithm>
#include <limits>

std::uint32_t period_ms(long minutes)
{
    constexpr std::uint32_t minute = 60000;
    // 71582 minutes; a larger factor would overflow the 32-bit product.
    constexpr long longest = std::numeric_limits<std::uint32_t>::max() / minute;
    if (minutes < 1) return 0;
    return static_cast<std::uint32_t>(std::min(minutes, longest)) * minute;
}

bool schedule::due(std::uint32_t elapsed, bool force)
{
    if (!force && left > elapsed) {
        left -= elapsed;
        return false;
    }
    // Lateness shortens the next wait: interval 60000, left 1000, elapsed 4000 give phase 3000,
    // left 57000.
    std::uint32_t phase = force ? 0 : (elapsed - left) % interval;
    left = interval - phase;
    std::uint64_t bound = period ? period : retry_bound;
    std::uint64_t doubled = 2ull * interval;
    // Grows after left is set, so only later waits lengthen.
    if (interval < bound) interval = static_cast<std::uint32_t>(std::min(doubled, bound));
    return true;
}
