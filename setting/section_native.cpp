#include "setting/section.h"

#include <algorithm>

bool setting::same_section(std::string_view a, std::string_view b)
{
    a = section_core(a);
    b = section_core(b);
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return upper(x) == upper(y); });
}
