/*
 * Case folding and caseless comparison, both resting on the header's one-character upper;
 * same_letters compares lengths first, which keeps std::equal from reading past b.
 */
#include "text/ascii.h"

#include <algorithm>

std::string text::upper(std::string_view text)
{
    std::string out(text);
    upper_in_place(out);
    return out;
}

void text::upper_in_place(std::string& text)
{
    for (char& c : text) c = upper(c);
}

bool text::same_letters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}
