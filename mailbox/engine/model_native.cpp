#include "mailbox/engine/model.h"

#include <algorithm>

// Like the system's match of section names, for the ASCII letters the native settings hold.
bool model::same_section(std::string const& a, std::string const& b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}
