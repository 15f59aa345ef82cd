/*
 * Copies the result of to_wide unit by unit; wchar_t has 16 bits on Windows.
 */
#include "text/win32.h"
#include "winsock/widen.h"

std::u16string widen_ansi(std::string_view text)
{
    std::wstring const wide = to_wide(text);
    return std::u16string(wide.begin(), wide.end());
}
