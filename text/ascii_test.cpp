#include <gtest/gtest.h>

#include <string>

#include "text/ascii.h"

TEST(ascii, upper_changes_only_the_ascii_letters)
{
    struct row {
        std::string text, upper;
    } const rows[] = {
        {"", ""},
        {"inbox", "INBOX"},
        {"Mixed Case 09", "MIXED CASE 09"},
        // The neighbours of the letter ranges stay.
        {"@[`{", "@[`{"},
        // UTF-8 and 8-bit bytes pass through: "é" in UTF-8, a Latin-1 "ä".
        {"caf\xc3\xa9", "CAF\xc3\xa9"},
        {"\xe4x", "\xe4X"},
        // Byte by byte, knowing no code page: the words it is meant for are ASCII, so the
        // trail byte of a double-byte character that falls on a letter changes too.
        {"\x82\x61", "\x82\x41"},
        {std::string("a\0b", 3), std::string("A\0B", 3)},
    };
    for (auto const& r : rows) {
        EXPECT_EQ(text::upper(r.text), r.upper) << r.text;
        std::string in_place = r.text;
        text::upper_in_place(in_place);
        EXPECT_EQ(in_place, r.upper) << r.text;
    }
    static_assert(text::upper('z') == 'Z' && text::upper('Z') == 'Z' && text::upper('1') == '1');
}

TEST(ascii, same_letters_ignores_only_the_case_of_ascii_letters)
{
    struct row {
        std::string_view a, b;
        bool same;
    } const rows[] = {
        {"", "", true},
        {"Subject", "SUBJECT", true},
        {"sUbJeCt", "subject", true},
        {"Subject", "SUBJECTS", false},
        {"Subjec", "SUBJECT", false},
        {"", "A", false},
        // '@' and '`' are 32 apart from letters but are no letters.
        {"@", "`", false},
        {"[", "{", false},
        {"\xe9", "\xc9", false},
    };
    for (auto const& r : rows) {
        EXPECT_EQ(text::same_letters(r.a, r.b), r.same) << r.a << " / " << r.b;
        EXPECT_EQ(text::same_letters(r.b, r.a), r.same) << r.b << " / " << r.a;
    }
}
