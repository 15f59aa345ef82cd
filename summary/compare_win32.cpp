/*
 * Leaves the comparison to lstrcmpiW, which stops at the first null character.
 */
#include <windows.h>

#include "summary/order.h"

int listing::locale_compare(const std::wstring& a, const std::wstring& b)
{
    return lstrcmpiW(a.c_str(), b.c_str());
}
