// Reading a cell's whole text back from the list control, which copies at most what fits.
#pragma once

#include <functional>
#include <string>

namespace listing {
// `copy` (buffer, capacity) fills the buffer like the control does, cutting the text to
// capacity - 1 characters plus a terminator, and answers how many it copied. The buffer
// starts at 128 characters and doubles for as long as the text may have been cut.
std::wstring cell_text(const std::function<int(wchar_t*, int)>& copy);
} // namespace listing
