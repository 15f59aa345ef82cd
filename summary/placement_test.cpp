#include <gtest/gtest.h>

#include "summary/placement.h"

#include <vector>

// Global, beside rectangle, so that the test macros find them.
static bool operator==(const rectangle& a, const rectangle& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

static std::ostream& operator<<(std::ostream& os, const rectangle& r)
{
    return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {
const rectangle desktop{0, 0, 1920, 1080};
} // namespace

TEST(placement, centred_half_of_the_desktop)
{
    struct {
        rectangle desktop, centred;
    } cases[] = {
        {{0, 0, 1920, 1080}, {480, 270, 1440, 810}},
        {{0, 0, 1023, 767}, {255, 191, 768, 576}},
        {{-1280, -100, 0, 924}, {-960, 156, -320, 668}},
    };
    for (const auto& c : cases) EXPECT_EQ(listing::centred(c.desktop), c.centred) << c.desktop;
}

TEST(placement, saved_edges_kept_on_the_nearest_monitor)
{
    using saved = std::array<std::optional<int>, 4>;
    struct {
        saved edges;
        rectangle opened;
    } cases[] = {
        {{}, {480, 270, 1440, 810}},
        {{100, 50, 500, 350}, {100, 50, 500, 350}},
        {{100, 50}, {100, 50, 1440, 810}},
        {{std::nullopt, std::nullopt, 900}, {480, 270, 900, 810}},
        // On a monitor that is gone: 8 pixels come back onto the remaining one.
        {{3000, 100, 3400, 400}, {1912, 100, 2312, 400}},
        {{-900, 100, -500, 400}, {-392, 100, 8, 400}},
        {{100, 2000, 500, 2300}, {100, 1072, 500, 1372}},
    };
    for (const auto& c : cases) {
        std::vector<rectangle> asked;
        auto nearest = [&](const rectangle& r) {
            asked.push_back(r);
            return desktop;
        };
        rectangle opened = listing::opening(desktop, c.edges, nearest);
        EXPECT_EQ(opened, c.opened);
        // The monitor is looked up for the saved rectangle, not for the default one.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].right - asked[0].left, opened.right - opened.left);
        EXPECT_EQ(asked[0].bottom - asked[0].top, opened.bottom - opened.top);
    }
}

TEST(placement, grows_for_rows_within_the_desktop)
{
    const rectangle placed{480, 270, 1440, 810};
    struct {
        long extra;
        rectangle grown;
    } cases[] = {
        {0, placed},
        {-50, placed},
        {100, {480, 270, 1440, 910}},
        {270, {480, 270, 1440, 1080}},
        {400, {480, 140, 1440, 1080}},
        {2000, {480, 0, 1440, 1080}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listing::grown(placed, c.extra, desktop), c.grown) << c.extra;

    // A window saved below the desktop's bottom is not touched when it needs no more room.
    const rectangle low{0, 1000, 400, 1300};
    EXPECT_EQ(listing::grown(low, 0, desktop), low);
    EXPECT_EQ(listing::grown(low, 10, desktop), (rectangle{0, 770, 400, 1080}));
}

TEST(placement, inactive_opacity_and_window_text)
{
    struct {
        int percent, opacity;
    } cases[] = {{0, 255}, {1, 253}, {50, 128}, {99, 3}, {100, 0}, {-10, 255}, {150, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(listing::inactive_opacity(c.percent), c.opacity) << c.percent;

    EXPECT_EQ(listing::text({120, 80, 160, 90}), "120,80,160,90");
    EXPECT_EQ(listing::text({-1280, 0, -320, 512}), "-1280,0,-320,512");
}

TEST(placement, saved_sizes_are_at_96_dpi_and_positions_stay)
{
    using saved = std::array<std::optional<int>, 4>;
    struct {
        saved stored;
        int dpi;
        saved shown;
    } cases[] = {
        {{100, 50, 500, 350}, 96, {100, 50, 500, 350}},
        {{100, 50, 500, 350}, 144, {100, 50, 700, 500}},
        {{-900, 10, -500, 111}, 144, {-900, 10, -300, 162}},
        {{100, 50, 500, 350}, 120, {100, 50, 600, 425}},
        // A size with an edge missing is not known, so the saved edge stays.
        {{std::nullopt, 50, 500, 350}, 144, {std::nullopt, 50, 500, 500}},
        {{100, 50, 500, std::nullopt}, 144, {100, 50, 700, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(listing::at_dpi(c.stored, c.dpi), c.shown) << c.dpi;

    // Saving brings the size back, so a round trip through a scaled monitor loses nothing.
    struct {
        rectangle window;
        int dpi;
        rectangle stored;
    } back[] = {
        {{100, 50, 700, 500}, 144, {100, 50, 500, 350}},
        {{100, 50, 701, 501}, 144, {100, 50, 501, 351}},
        {{-900, 10, -300, 162}, 144, {-900, 10, -500, 111}},
        {{0, 0, 333, 77}, 96, {0, 0, 333, 77}},
    };
    for (const auto& b : back) EXPECT_EQ(listing::at_96(b.window, b.dpi), b.stored) << b.dpi;
}
