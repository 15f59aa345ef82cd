/*
 * Reads texts with lengths on both sides of the buffer limits through a copy function that cuts as
 * the control does, recording each capacity asked for.
 */
#include <gtest/gtest.h>

#include "summary/cell_text.h"

#include <algorithm>
#include <vector>

TEST(cell_text, whole_text_however_long)
{
    for (std::size_t length : {0, 1, 126, 127, 128, 254, 255, 256, 1000, 70000}) {
        std::wstring cell(length, L'x');
        // A different last character shows that the true end arrived.
        if (length) cell.back() = L'y';
        std::vector<int> capacities;
        std::wstring read = listing::cell_text([&](wchar_t* buffer, int capacity) {
            capacities.push_back(capacity);
            int copied = static_cast<int>(std::min<std::size_t>(cell.size(), capacity - 1));
            std::copy_n(cell.begin(), copied, buffer);
            buffer[copied] = L'\0';
            return copied;
        });
        EXPECT_EQ(read, cell) << length;
        // Each try doubles the one before, and only a text that filled its buffer retries.
        EXPECT_EQ(capacities.front(), 128);
        // Length 126 needs one try; 127 fills the first buffer and takes a second of 256.
        for (std::size_t i = 1; i < capacities.size(); ++i) {
            EXPECT_EQ(capacities[i], 2 * capacities[i - 1]);
            EXPECT_GE(length, static_cast<std::size_t>(capacities[i - 1] - 1));
        }
    }
}
