// Whether two section names name one section of the settings file.
#pragma once

#include <string_view>

namespace setting {
// The system's rule for section names: ordinal, ignoring letter case (on Windows through
// CompareStringOrdinal over the ANSI code page's characters; natively, where the settings
// hold ASCII names, for the ASCII letters).
bool same_section(std::string_view a, std::string_view b);
} // namespace setting
