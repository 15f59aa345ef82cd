/*
 * Orders two wide strings by their first characters that still differ after towlower.
 */
#include "summary/order.h"

#include <algorithm>
#include <cwctype>

int listing::locale_compare(const std::wstring& a, const std::wstring& b)
{
    auto folded = [](wchar_t c) { return std::towlower(c); };
    auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end(),
                                [&](wchar_t p, wchar_t q) { return folded(p) == folded(q); });
    // Without a differing character the shorter text comes first, "app" before "apple"; equal
    // lengths give 0.
    if (x == a.end()) return y == b.end() ? 0 : -1;
    if (y == b.end()) return 1;
    return folded(*x) < folded(*y) ? -1 : 1;
}
