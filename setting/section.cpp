#include "setting/section.h"

std::string_view setting::section_core(std::string_view name)
{
    // The blanks of the C locale and the end-of-file character of old text files.
    constexpr std::string_view blanks = " \t\n\v\f\r\x1a";
    auto const first = name.find_first_not_of(blanks);
    if (first == name.npos) return {};
    return name.substr(first, name.find_last_not_of(blanks) - first + 1);
}
