/*
 * Computes the widths in two passes: one sets the fitted widths aside and counts the columns left
 * to share, the other hands out widths from left to right.
 */
#include "summary/columns.h"

#include <algorithm>
#include <climits>

namespace listing {
std::vector<int> column_widths(int right, std::span<const int> saved, int count,
                               std::span<const int> fitted)
{
    auto given = [&](int i) { return static_cast<std::size_t>(i) < saved.size(); };
    auto fits = [&](int i) {
        return !given(i) && static_cast<std::size_t>(i) < fitted.size() && fitted[i] > 0;
    };
    // Saved widths come from a file the user may edit: their sum can exceed an int.
    long long room = right;
    int sharing = 0;
    for (int i = 0; i < count; ++i) {
        if (fits(i))
            room -= fitted[i];
        else
            ++sharing;
    }
    std::vector<int> widths;
    long long taken = 0;
    for (int i = 0; i < count; ++i) {
        long long width = 0;
        if (fits(i)) {
            width = fitted[i];
        } else {
            // `sharing` still counts this column, so it is at least 1 here. With 800 and nothing
            // saved: 400, 400 / 3 = 133, 267 / 2 = 133 and the remaining 134.
            width = given(i) ? saved[i] : i == 0 ? room / 2 : (room - taken) / sharing;
            taken += width;
            --sharing;
        }
        widths.push_back(static_cast<int>(std::clamp<long long>(width, INT_MIN, INT_MAX)));
    }
    return widths;
}
} // namespace listing
