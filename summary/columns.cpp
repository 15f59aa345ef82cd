#include "summary/columns.h"

#include <algorithm>
#include <climits>

namespace listing {
std::vector<int> column_widths(int right, std::span<const int> saved, int count)
{
    std::vector<int> widths;
    // Saved widths come from a file the user may edit: their sum can exceed an int.
    long long given = 0;
    for (int i = 0; i < count; ++i) {
        long long width = static_cast<std::size_t>(i) < saved.size() ? saved[i]
                          : i == 0                                   ? right / 2
                                   : (right - given) / (count - i);
        widths.push_back(static_cast<int>(std::clamp<long long>(width, INT_MIN, INT_MAX)));
        given += width;
    }
    return widths;
}
} // namespace listing
