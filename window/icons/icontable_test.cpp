/*
 * Tests the table parser on hand-built byte vectors, without any system resource. One test runs a
 * list of layouts through the constructor and compares acceptance with the expected answer; the
 * other reads fields and entries back from one valid table and checks which groups its sequences
 * reach.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "window/icons/icontable.h"

namespace {
// Writes the low byte first, the order in which the table reads its words: 0xABCD becomes CD, AB.
std::vector<unsigned char> bytes(std::initializer_list<std::uint16_t> words)
{
    std::vector<unsigned char> out;
    for (std::uint16_t w : words) {
        out.push_back(w & 0xFF);
        out.push_back(w >> 8);
    }
    return out;
}

bool valid(const std::vector<unsigned char>& table)
{
    try {
        // Only std::runtime_error counts as a rejection; an exception of another type leaves this
        // helper and fails the test.
        icontable(table.data(), table.size());
        return true;
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid icon resource.");
        return false;
    }
}
} // namespace

TEST(icontable, layout_checks)
{
    // The smallest valid table takes 8 + 3 * 1 * 4 = 20 bytes; the extra byte makes a length that
    // whole words cannot give.
    std::vector<unsigned char> odd_length = bytes({8, 48, 1, 10, 10, 0, 11, 0, 12, 0});
    odd_length.push_back(0);
    std::vector<unsigned char> one_byte{8};
    // Rejected rows try to break a single rule: header size 9 comes with 22 bytes, more than the 9
    // + 12 = 21 needed, so only its oddness can fail.
    struct row {
        const char* what;
        std::vector<unsigned char> table;
        bool valid;
    } rows[] = {
        {"empty", {}, false},
        {"one byte", one_byte, false},
        {"header word only", bytes({8}), false},
        {"exactly three sequences", bytes({8, 48, 1, 10, 10, 0, 11, 0, 12, 0}), true},
        {"a trailing byte more", odd_length, true},
        {"two bytes short", bytes({8, 48, 1, 10, 10, 0, 11, 0, 12}), false},
        {"odd header size", bytes({9, 48, 1, 10, 10, 0, 11, 0, 12, 0, 0}), false},
        {"header size 6", bytes({6, 48, 1, 10, 10, 0, 11, 0, 12, 0}), false},
        {"header size past the end", bytes({22, 48, 1, 10, 10, 0, 11, 0, 12, 0}), false},
        {"no frames", bytes({8, 48, 0, 10, 10, 0, 11, 0, 12, 0}), false},
        {"4 frames, one sequence", bytes({8, 64, 4, 1, 1, 60, 2, 9, 3, 9, 4, 9}), false},
        {"longer header", bytes({12, 48, 1, 10, 0xFFFF, 0xFFFF, 10, 0, 11, 0, 12, 0}), true},
        {"frames past the end", bytes({8, 48, 0xFFFF, 10, 10, 0, 11, 0, 12, 0}), false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(valid(r.table), r.valid) << r.what;
    }
}

TEST(icontable, fields_entries_and_the_groups_an_animation_reaches)
{
    // Header with one extra word; sequence 0 holds at its second entry, so group 99
    // after it is never shown; sequence 1 loops; sequence 2 holds at once.
    std::vector<unsigned char> data =
        bytes({10, 32, 3, 7, 0xABCD, 1, 9, 2, 0, 99, 0, 3, 60, 4, 9, 5, 9, 6, 0, 77, 0, 78, 0});
    icontable table(data.data(), data.size());
    EXPECT_EQ(table.iconsize(), 32);
    EXPECT_EQ(table.frames(), 3);
    EXPECT_EQ(table.defaulticon(), 7);
    EXPECT_EQ(table.at(1, 0).icon, 3);
    EXPECT_EQ(table.at(1, 0).duration, 60);
    // Starts at byte 10 + (2 * 3 + 2) * 4 = 42; entries behind a held frame stay readable through
    // at.
    EXPECT_EQ(table.at(2, 2).icon, 78);
    EXPECT_EQ(table.shown(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}
