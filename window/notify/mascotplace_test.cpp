/*
 * Table-driven checks of the rounding division and of the placement built on it; a failing row
 * prints its operands or its description.
 */
#include "window/notify/mascotplace.h"

#include <gtest/gtest.h>

TEST(muldiv, rounds_half_away_from_zero)
{
    // The product 100000 × 100000 does not fit a 32-bit long, so that row fails unless the
    // multiplication is done in a wider type.
    struct row {
        long value, numerator, denominator, expected;
    } rows[] = {
        {640, 1920, 1280, 960},
        {1, 1, 2, 1},
        {-1, 1, 2, -1},
        {3, 1, 4, 1},
        {5, -1, 2, -3},
        {7, 3, -2, -11},
        {100000, 100000, 7, 1428571429},
        {42, 5, 0, 42}, // a monitor saved with width 0: no scaling instead of garbage
    };
    for (const row& r : rows)
        EXPECT_EQ(muldiv(r.value, r.numerator, r.denominator), r.expected)
            << r.value << '*' << r.numerator << '/' << r.denominator;
}

TEST(placemascot, scales_to_the_monitor_and_keeps_a_quarter_visible)
{
    const rectangle primary{0, 0, 1280, 1024};
    const rectangle wide{0, 0, 1920, 1080};
    // The left edge is not 0 here, so the offset that gets scaled is 1600 - 1280 = 320.
    const rectangle right{1280, 0, 2560, 1024};
    // A quarter of 64 is 16: far right, left stops at 1280 - 16 = 1264; far up and left, at 16 -
    // 64 = -48. On the wide monitor top is 100 × 1080 / 1024 = 105.47, so 105.
    struct row {
        const char* what;
        savedplace saved;
        rectangle monitor;
        long size;
        rectangle expected;
    } rows[] = {
        {"default top right corner", {1280 - 64, 0, 1280, 1024}, primary, 64, {1216, 0, 1280, 64}},
        {"middle of a narrower monitor", {640, 100, 1280, 1024}, wide, 64, {960, 105, 1024, 169}},
        {"monitor right of the primary",
         {1280 + 320, 512, 1280, 1024},
         right,
         32,
         {1600, 512, 1632, 544}},
        {"far off to the right", {5000, 200, 1280, 1024}, primary, 64, {1264, 200, 1328, 264}},
        {"far off up and left", {-900, -700, 1280, 1024}, primary, 64, {-48, -48, 16, 16}},
        {"saved with no monitor size", {100, 100, 0, 0}, primary, 64, {100, 100, 164, 164}},
    };
    for (const row& r : rows) {
        rectangle got = placemascot(r.saved, r.monitor, r.size);
        EXPECT_EQ(got.left, r.expected.left) << r.what;
        EXPECT_EQ(got.top, r.expected.top) << r.what;
        EXPECT_EQ(got.right, r.expected.right) << r.what;
        EXPECT_EQ(got.bottom, r.expected.bottom) << r.what;
    }
}
