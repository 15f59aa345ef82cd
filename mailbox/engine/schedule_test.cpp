/*
 * Checks period_ms with ordinary, zero, negative and overflowing minutes.
 */
#include <gtest/gtest.h>

#include "mailbox/engine/schedule.h"

#include <cstdint>

namespace {
// 71582 of these make 4294920000 ms, just under 2^32 = 4294967296; one more would make 4294980000.
constexpr std::uint32_t minute = 60000;
} // namespace

TEST(period_ms, minutes_to_milliseconds)
{
    struct {
        long minutes;
        std::uint32_t ms;
    } const cases[] = {
        {15, 15 * minute},
        {1, minute},
        {0, 0},
        {-5, 0},
        {71582, 71582u * minute}, // the longest period that fits
        {71583, 71582u * minute}, // would wrap: clamped instead
        {2147483647, 71582u * minute},
    };
    for (auto& c : cases) EXPECT_EQ(period_ms(c.minutes), c.ms) << c.minutes;
}
