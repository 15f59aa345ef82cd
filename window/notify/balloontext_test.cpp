#include "window/notify/balloontext.h"

#include <gtest/gtest.h>

TEST(traycut, keeps_short_texts_and_cuts_long_ones_at_a_line_break)
{
    const std::wstring line19 = std::wstring(18, L'x') + L'\n'; // 19 characters with its break
    std::wstring twenty;
    for (int i = 0; i < 20; ++i) twenty += line19;
    twenty.pop_back(); // 379 characters, breaks at 18, 37, ..., 360

    struct row {
        std::wstring text;
        std::wstring expected;
    } rows[] = {
        {L"", L""},
        {std::wstring(255, L'a'), std::wstring(255, L'a')},
        // No line break at all: the first 255 characters.
        {std::wstring(256, L'a'), std::wstring(255, L'a')},
        // A break as the 256th character still counts, and is dropped.
        {std::wstring(255, L'a') + L"\nb", std::wstring(255, L'a')},
        // A break just beyond the first 256 characters does not.
        {std::wstring(256, L'a') + L"\nb", std::wstring(255, L'a')},
        // Twenty subject lines: everything up to the last break among the first 256.
        {twenty, twenty.substr(0, 12 * 19 + 18)},
    };
    for (const row& r : rows) {
        std::wstring cut = traycut(r.text);
        EXPECT_EQ(cut, r.expected) << r.text.size();
        EXPECT_LE(cut.size(), 255u);
    }
}

TEST(subjects, shows_the_newest_messages_up_to_the_line_limit)
{
    struct row {
        std::size_t unseen;
        int recent, lines;
        std::size_t first, count;
    } rows[] = {
        {8, 5, 3, 5, 3},                    // three of five new ones: the last three of the list
        {8, 2, 3, 6, 2},                    // only two are new
        {8, 5, 0, 8, 0},                    // no subject lines configured
        {2, 5, 3, 0, 2},                    // never more than the list holds
        {0, 3, 3, 0, 0},  {4, -1, 3, 4, 0}, // a failed fetch has no subjects
        {4, 2, -3, 4, 0},
    };
    for (const row& r : rows) {
        subjectrange got = subjects(r.unseen, r.recent, r.lines);
        EXPECT_EQ(got.first, r.first) << r.unseen << ' ' << r.recent << ' ' << r.lines;
        EXPECT_EQ(got.count, r.count) << r.unseen << ' ' << r.recent << ' ' << r.lines;
    }
}

TEST(subjectline, turns_tabs_into_spaces)
{
    EXPECT_EQ(subjectline(L"\tRe:\t\tplan\t"), L" Re:  plan ");
}

TEST(balloon_entries, a_mailbox_replaces_its_lines_in_place_and_others_add_up)
{
    std::string const a = "a", b = "b", c = "c";
    std::vector<balloonentry> entries;
    merge(entries, {a, true, L"a1\n"});
    merge(entries, {b, false, L"b failed\n"});
    merge(entries, {c, true, L"c1\n"});
    merge(entries, {a, true, L"a2\n- subject\n"});

    balloontext joined = join(entries);
    EXPECT_EQ(joined.text, L"a2\n- subject\nb failed\nc1");
    EXPECT_TRUE(joined.news);

    // Later results without news leave an empty entry: the mailbox shows nothing.
    merge(entries, {a, false, L""});
    merge(entries, {c, false, L""});
    joined = join(entries);
    EXPECT_EQ(joined.text, L"b failed");
    EXPECT_FALSE(joined.news);

    merge(entries, {b, false, L""});
    EXPECT_EQ(join(entries).text, L"");
}
