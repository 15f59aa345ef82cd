// ASCII letter case for protocol words: only a to z change, so the bytes of a multibyte or
// 8-bit text pass through whatever the locale.
#pragma once

#include <string>
#include <string_view>

namespace text {
constexpr char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upper(std::string_view text);
void upper_in_place(std::string& text);

// Equal but for the case of ASCII letters.
bool same_letters(std::string_view a, std::string_view b);
} // namespace text
