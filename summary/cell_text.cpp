/*
 * Calls copy with growing buffers until one has room to spare, then trims the text to the count.
 */
#include "summary/cell_text.h"

namespace listing {
std::wstring cell_text(const std::function<int(wchar_t*, int)>& copy)
{
    std::wstring text;
    for (std::size_t capacity = 128;; capacity *= 2) {
        text.assign(capacity, L'\0');
        int length = copy(text.data(), static_cast<int>(capacity));
        if (length < 0) length = 0;
        // Exactly 127 characters may be a cut text, so they are read again with 256.
        if (static_cast<std::size_t>(length) < capacity - 1) {
            text.resize(length);
            return text;
        }
    }
}
} // namespace listing
