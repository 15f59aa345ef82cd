// Whether two section names name one section of the settings file.
#pragma once

#include <string_view>

namespace setting {
// The system's rule for section names, as its profile functions look a section up: the white
// space around a name does not count, and the rest is compared ordinally, ignoring letter
// case (on Windows through CompareStringOrdinal over the ANSI code page's characters;
// natively, where the settings hold ASCII names, for the ASCII letters).
bool same_section(std::string_view a, std::string_view b);

// `name` without the white space around it, which the profile functions drop.
std::string_view section_core(std::string_view name);
} // namespace setting
