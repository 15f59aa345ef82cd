/*
 * Checks keepvisible in two ways on one area that lies at negative x, so sign mistakes show up.
 * The first test feeds a table of hand-worked positions through it and compares the four edges and
 * the size. The second sweeps far-off and edge-touching positions and measures only how much of
 * the square still overlaps the area.
 */
#include "window/framework/keepvisible.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
struct keepcase {
    const char* what;
    rectangle rect;
    rectangle expected;
};

// A 64-pixel square on a 1920 x 1080 area whose left edge is at -1920 (a monitor left
// of the primary one), with a margin of a quarter of the square.
constexpr rectangle area{-1920, 0, 0, 1080};
constexpr long margin = 16;

// Shrunk by 16 the area spans x from -1904 to -16 and y from 16 to 1064. For the wholly left row
// the shift is -1904 - (-2936) = 1032, which takes left from -3000 to -1968.
const keepcase cases[] = {
    {"inside stays", {-1000, 500, -936, 564}, {-1000, 500, -936, 564}},
    {"partly off to the left stays", {-1940, 500, -1876, 564}, {-1940, 500, -1876, 564}},
    {"wholly left: right edge on the margin", {-3000, 500, -2936, 564}, {-1968, 500, -1904, 564}},
    {"wholly right: left edge on the margin", {100, 500, 164, 564}, {-16, 500, 48, 564}},
    {"wholly above", {-1000, -400, -936, -336}, {-1000, -48, -936, 16}},
    {"wholly below", {-1000, 2000, -936, 2064}, {-1000, 1064, -936, 1128}},
    {"off a corner moves on both axes", {5000, -5000, 5064, -4936}, {-16, -48, 48, 16}},
    {"touching the shrunk left edge stays", {-1968, 500, -1904, 564}, {-1968, 500, -1904, 564}},
    {"one pixel inside the margin stays", {-1967, 500, -1903, 564}, {-1967, 500, -1903, 564}},
    {"one pixel beyond it moves", {-1969, 500, -1905, 564}, {-1968, 500, -1904, 564}},
};
} // namespace

TEST(keepvisible, moves_the_rectangle_back_without_resizing_it)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rectangle r = c.rect;
        keepvisible(r, area, margin);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        EXPECT_EQ(r.right - r.left, c.rect.right - c.rect.left);
        EXPECT_EQ(r.bottom - r.top, c.rect.bottom - c.rect.top);
    }
}

TEST(keepvisible, a_quarter_margin_keeps_a_quarter_on_the_area)
{
    // At -1984 the right edge lands exactly on the area's left edge, -1920, so nothing overlaps
    // before the call.
    for (long x : {-100000L, -2500L, -1984L, 1L, 64L, 100000L}) {
        for (long y : {-100000L, -64L, 1080L, 100000L}) {
            rectangle r{x, y, x + 64, y + 64};
            keepvisible(r, area, 64 / 4);
            // The overlap is negative when the two are apart. From x = -1984 the square moves to
            // -1968, and -1904 - (-1920) leaves 16.
            long visible_w = std::min(r.right, area.right) - std::max(r.left, area.left);
            long visible_h = std::min(r.bottom, area.bottom) - std::max(r.top, area.top);
            EXPECT_GE(visible_w, 16) << x << "," << y;
            EXPECT_GE(visible_h, 16) << x << "," << y;
        }
    }
}
