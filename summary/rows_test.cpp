/*
 * Checks row keys, the mailbox lookup, sorting by each column and the rules for clicked and saved
 * sorts. The fixture adds three mailboxes, so keys 0 to 2 belong to "zeta", none to "empty", and 3
 * and 4 to "alpha". A helper plays the list control: it picks the key or the text comparison by
 * column and returns the keys in their new order, which the tests compare with the expected one.
 */
#include <gtest/gtest.h>

#include "summary/order.h"
#include "summary/rows.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {
using listing::key;

// The list control's side of a sort: each row's key and cell texts, re-ordered with the same
// comparisons the control's callback uses.
struct cell_row {
    key row;
    std::wstring subject, sender;
};

// Takes the cells by value, so each sort starts from the fixture's key order and not from the
// previous result.
std::vector<key> sorted(const listing::rows& rows, std::vector<cell_row> cells,
                        const listing::order& sort)
{
    // Stable, so rows that compare equal stay in key order in both directions; the expected keys
    // depend on it, as with undated rows 1 and 4.
    std::stable_sort(cells.begin(), cells.end(), [&](const cell_row& a, const cell_row& b) {
        // The comparison has already applied the direction, so below zero means "comes first" for
        // descending sorts as well.
        if (listing::keyed(sort.column)) return rows.compare(a.row, b.row, sort) < 0;
        // The return type is spelt out to pass a reference; a deduced one would copy a string at
        // each call.
        const auto& text = [&](const cell_row& r) -> const std::wstring& {
            return sort.column == 0 ? r.subject : r.sender;
        };
        return listing::compare_texts(text(a), text(b), sort, listing::locale_compare) < 0;
    });
    std::vector<key> keys;
    for (const cell_row& c : cells) keys.push_back(c.row);
    return keys;
}

// Adding rows reads nothing but the date, so the other fields stay empty; -1 stands for a mail
// without a date.
mail dated(std::int64_t date)
{
    return {"", "", "", date};
}

// Mailboxes as configured: "zeta" before "alpha", and one without unseen mail between them.
struct three_mailboxes : testing::Test {
    // Runs before each test of the fixture, so no test sees rows changed by another.
    void SetUp() override
    {
        std::vector<mail> zeta{dated(300), dated(-1), dated(100)};
        std::vector<mail> alpha{dated(200), dated(-1)};
        EXPECT_EQ(rows.add("zeta", zeta), 0u);
        // A mailbox without mail uses up no key, so the next one starts at 3 as well.
        EXPECT_EQ(rows.add("empty", {}), 3u);
        EXPECT_EQ(rows.add("alpha", alpha), 3u);
        // The position is the row key: row 1 is "Apple" from "bob", an undated mail in "zeta".
        const wchar_t* subjects[] = {L"banana", L"Apple", L"cherry", L"apple pie", L"Date"};
        const wchar_t* senders[] = {L"Eve", L"bob", L"Carol", L"alice", L"dave"};
        for (key k = 0; k < 5; ++k) cells.push_back({k, subjects[k], senders[k]});
    }
    listing::rows rows;
    std::vector<cell_row> cells;
};
} // namespace

TEST_F(three_mailboxes, each_row_finds_its_own_mailbox_past_an_empty_one)
{
    // Keys 2 and 3 lie on either side of the end that "zeta" and "empty" share, and 5 is the first
    // key never given out.
    struct {
        key row;
        std::optional<std::size_t> mailbox;
        const char* name;
        std::int64_t date;
    } cases[] = {
        {0, 0, "zeta", 300}, {2, 0, "zeta", 100},       {3, 2, "alpha", 200},
        {4, 2, "alpha", -1}, {5, std::nullopt, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(rows.mailbox(c.row), c.mailbox);
        EXPECT_EQ(rows.name(c.row), c.name);
        EXPECT_EQ(rows.date(c.row), c.date);
    }
}

TEST_F(three_mailboxes, sorts_by_each_column_both_ways)
{
    // By key the dates are 300, none, 100, 200 and none, so ascending order is 2, 3, 0 and then 1
    // and 4. Among the subjects "Apple" precedes "apple pie" because it ends first.
    struct {
        listing::order sort;
        std::vector<key> keys;
    } cases[] = {
        // Undated rows (1 and 4) last ascending, first descending.
        {{2, 1}, {2, 3, 0, 1, 4}},
        {{2, -1}, {1, 4, 0, 3, 2}},
        // Configured order, not the names: zeta's rows before alpha's.
        {{3, 1}, {0, 1, 2, 3, 4}},
        {{3, -1}, {3, 4, 0, 1, 2}},
        // Letters compare without their case.
        {{0, 1}, {1, 3, 0, 2, 4}},
        {{0, -1}, {4, 2, 0, 3, 1}},
        {{1, 1}, {3, 1, 2, 4, 0}},
        {{1, -1}, {0, 4, 2, 1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sort.column << "," << c.sort.direction);
        EXPECT_EQ(sorted(rows, cells, c.sort), c.keys);
    }
}

TEST(rows, no_mailboxes_or_no_mail_gives_no_rows)
{
    listing::rows rows;
    EXPECT_EQ(rows.size(), 0u);
    EXPECT_EQ(rows.mailbox(0), std::nullopt);
    // Each empty mailbox adds a range that ends at 0, and no end is greater than key 0, so the
    // lookup still finds nothing.
    rows.add("a", {});
    rows.add("b", {});
    EXPECT_EQ(rows.size(), 0u);
    EXPECT_EQ(rows.mailbox(0), std::nullopt);
}

TEST(order, clicks_and_saved_values)
{
    // Only a click on the current column reverses; moving from a descending column to another one
    // starts at 1 again.
    struct {
        listing::order before;
        int column;
        listing::order after;
    } clicks[] = {
        {{3, 1}, 3, {3, -1}},
        {{3, -1}, 3, {3, 1}},
        {{3, -1}, 0, {0, 1}},
        {{0, 1}, 2, {2, 1}},
    };
    // The order type declares no equality operator, so its members are compared one by one.
    for (const auto& c : clicks) {
        auto after = c.before.clicked(c.column);
        EXPECT_EQ(after.column, c.after.column);
        EXPECT_EQ(after.direction, c.after.direction);
    }

    // The text shows both members at once. A direction of 0 counts as ascending, and -7 shrinks to
    // -1.
    struct {
        std::optional<int> column, direction;
        const char* text;
    } saved[] = {
        {std::nullopt, std::nullopt, "3,1"},
        {2, std::nullopt, "2,1"},
        {std::nullopt, -1, "3,-1"},
        {1, -7, "1,-1"},
        {0, 0, "0,1"},
        {3, INT_MIN, "3,-1"},
    };
    for (const auto& s : saved)
        EXPECT_EQ(listing::order::saved(s.column, s.direction).text(), s.text);
    // Negating INT_MIN would overflow, so it has to be cut to -1 before the click turns it into 1.
    EXPECT_EQ(listing::order::saved(3, INT_MIN).clicked(3).direction, 1);
}

#ifdef _WIN32
TEST(locale_compare, follows_the_locale_not_the_code_units)
{
    // A byte order would put the umlaut after every ASCII letter.
    EXPECT_LT(listing::locale_compare(L"\u00e4rger", L"Zebra"), 0);
    // The two cases of the umlaut must be equal, not merely close to each other.
    EXPECT_EQ(listing::locale_compare(L"\u00c4RGER", L"\u00e4rger"), 0);
}
#endif
