// Widths of the summary list's columns when they are created.
#pragma once

#include <span>
#include <vector>

namespace listing {
// The width of each of `count` columns for a list whose client area ends at `right`: the saved
// width where there is one (extra saved widths are ignored); else the `fitted` width where one
// above 0 is given (the width its texts need); the other columns share what those leave: the
// first takes half and every later one an equal share of what the columns before it left.
std::vector<int> column_widths(int right, std::span<const int> saved, int count = 4,
                               std::span<const int> fitted = {});
} // namespace listing
