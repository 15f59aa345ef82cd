/*
 * Checks how column widths are computed and how the summary's settings are read and written. The
 * tests with several cases run a table through the code and name the failing case in the message.
 * The tests of the "(summary)" section share a fixture; its storage writes into a repository that
 * counts the writes.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "summary/columns.h"
#include "summary/saved.h"

#include "setting/test_memory.h"

#include <climits>
#include <cstdlib>
#include <vector>

TEST(columns, saved_widths_and_shares_of_the_rest)
{
    // Halves and shares round toward zero, and the last column gets the remainder. With 1000 saved
    // of 800, -200 is left: -200 / 3 = -66, then -134 / 2 = -67 and -67.
    struct {
        int right;
        std::vector<int> saved, widths;
    } cases[] = {
        {800, {}, {400, 133, 133, 134}},
        {801, {}, {400, 133, 134, 134}},
        {800, {100}, {100, 233, 233, 234}},
        {800, {300, 100}, {300, 100, 200, 200}},
        {800, {10, 20, 30, 40, 50, 60}, {10, 20, 30, 40}},
        {0, {}, {0, 0, 0, 0}},
        // Wider than the list: the remaining columns get what is left, which is negative.
        {800, {1000}, {1000, -66, -67, -67}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.right << " with " << c.saved.size() << " saved");
        EXPECT_EQ(listing::column_widths(c.right, c.saved), c.widths);
    }
}

TEST(columns, a_fitted_column_takes_its_width_unless_one_was_saved)
{
    // A fitted width of 0, or a list too short to reach the column, means no fitted width. With
    // 200 fitted of 800 the others share 600: 300, then 300 / 2 = 150 twice.
    struct {
        int right;
        std::vector<int> saved, fitted, widths;
    } cases[] = {
        {800, {}, {0, 0, 200}, {300, 150, 200, 150}},
        {801, {}, {0, 0, 200, 0}, {300, 150, 200, 151}},
        {800, {}, {0, 0, 0}, {400, 133, 133, 134}},
        {800, {100}, {0, 0, 200}, {100, 250, 200, 250}},
        // A saved width wins over the fitted one.
        {800, {300, 100, 50}, {0, 0, 200}, {300, 100, 50, 350}},
        {800, {}, {500, 0, 200}, {500, 50, 200, 50}},
        // Wider than the list: the sharing columns get what is left, which is negative.
        {300, {}, {0, 0, 400}, {-50, -25, 400, -25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.right << " with " << c.saved.size() << " saved");
        EXPECT_EQ(listing::column_widths(c.right, c.saved, 4, c.fitted), c.widths);
    }
}

TEST(columns, huge_saved_widths_do_not_overflow)
{
    // Two saved widths of INT_MAX leave 800 - 4294967294 for the last two columns. Half of it,
    // -2147483247, still fits an int, so the exact value is expected rather than a clamped one.
    std::vector<int> saved{INT_MAX, INT_MAX};
    auto widths = listing::column_widths(800, saved);
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_EQ(widths[0], INT_MAX);
    EXPECT_EQ(widths[2], (800 - 2LL * INT_MAX) / 2);
}

namespace {
// The test framework builds a new fixture for each test, so no text carries over from one test to
// the next. `summary` is initialised from `repository` and has to be declared after it.
struct summary_section : testing::Test {
    setting::memory repository;
    std::unique_ptr<setting::storage> summary = repository.storage("(summary)");
};
} // namespace

TEST_F(summary_section, saved_values_with_their_defaults)
{
    // An empty field acts differently per key: `sort` falls back to column 3 or direction 1,
    // `columns` stops reading there, and `window` leaves just that edge out. Spaces around numbers
    // and hexadecimal are accepted.
    struct {
        const char* sort;
        listing::order order;
        const char* columns;
        std::vector<int> widths;
        const char* window;
        std::array<std::optional<int>, 4> edges;
    } cases[] = {
        {"", {3, 1}, "", {}, "", {}},
        {"2", {2, 1}, "100", {100}, "1,2", {1, 2}},
        {",-1", {3, -1}, "100,,50", {100}, ",,3,4", {std::nullopt, std::nullopt, 3, 4}},
        {" 0 , -1 ", {0, -1}, " 10 , 20 ", {10, 20}, "1,2,3,4,5", {1, 2, 3, 4}},
        {"0x2,1", {2, 1}, "1,2,3,4,5,6", {1, 2, 3, 4}, "-1280,0,-320,512", {-1280, 0, -320, 512}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sort << " / " << c.columns << " / " << c.window);
        summary->write("sort", c.sort);
        summary->write("columns", c.columns);
        summary->write("window", c.window);
        auto order = listing::read_order(*summary);
        EXPECT_EQ(order.column, c.order.column);
        EXPECT_EQ(order.direction, c.order.direction);
        EXPECT_EQ(listing::read_widths(*summary), c.widths);
        EXPECT_EQ(listing::read_window(*summary), c.edges);
    }
}

TEST_F(summary_section, layout_written_only_when_its_text_changes)
{
    const std::vector<int> widths{400, 133, 133, 134};
    // `writes` counts the keys `save_layout` has to write: both when neither is stored, one when
    // only the sort or only the columns differ, none when both texts match.
    struct {
        const char* sort;
        const char* columns;
        listing::order order;
        int writes;
    } cases[] = {
        {"3,1", "400,133,133,134", {3, 1}, 0},
        {nullptr, nullptr, {3, 1}, 2},
        {"3,1", "400,133,133,134", {3, -1}, 1},
        {"3,1", "400,133,133", {3, 1}, 1},
        // The same numbers spelt otherwise are rewritten: texts are compared, not values.
        {"3, 1", "400,133,133,134", {3, 1}, 1},
        {"0x3,1", "400,133,133,134", {3, 1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.sort ? c.sort : "(none)"));
        // Without this a null case would find the text stored by the previous case instead of a
        // missing key.
        repository.erase("(summary)");
        if (c.sort) summary->write("sort", c.sort);
        if (c.columns) summary->write("columns", c.columns);
        int before = repository.writes();
        listing::save_layout(*summary, c.order, widths);
        EXPECT_EQ(repository.writes() - before, c.writes);
        EXPECT_EQ(summary->read("columns"), "400,133,133,134");
        EXPECT_EQ(summary->read("sort"), c.order.text());
    }
}

TEST(preferences, display_time_and_transparency)
{
    setting::memory repository;
    auto preferences = repository.storage("(preferences)");
    // Each field has its own default, 3 seconds and 0 percent. The middle field is not part of the
    // result: ",,30" gives 3 and 30.
    struct {
        const char* value;
        int display, percent;
    } cases[] = {
        {"", 3, 0}, {"5,1,50", 5, 50}, {"0", 0, 0}, {",,30", 3, 30}, {"-1,0", -1, 0},
    };
    for (const auto& c : cases) {
        preferences->write("summary", c.value);
        auto read = listing::read_preferences(*preferences);
        EXPECT_EQ(read.display, c.display) << c.value;
        EXPECT_EQ(read.percent, c.percent) << c.value;
    }
}

TEST(mailer, whole_value_with_commas_and_variables)
{
#ifdef _WIN32
    // Set for this process, so that expanding the variable has a known result.
    SetEnvironmentVariableA("NURVO_TEST_MAILER", R"(C:\Mail)");
#else
    setenv("NURVO_TEST_MAILER", R"(C:\Mail)", 1);
#endif
    setting::memory repository;
    auto mailbox = repository.storage("work");
    struct {
        const char* value;
        const char* command;
    } cases[] = {
        {"", ""},
        {R"("C:\Program Files\Mail\mail.exe" -compose "to=a,b")",
         R"("C:\Program Files\Mail\mail.exe" -compose "to=a,b")"},
        {R"(%NURVO_TEST_MAILER%\m.exe -x)", R"(C:\Mail\m.exe -x)"},
        {"  mutt  ", "mutt"},
    };
    for (const auto& c : cases) {
        mailbox->write("mua", c.value);
        EXPECT_EQ(listing::read_mailer(*mailbox), c.command) << c.value;
    }
}
