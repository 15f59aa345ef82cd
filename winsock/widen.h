// Narrow text of the ANSI code page as UTF-16 code units, for the IDN conversion. The
// Windows build uses the system's converter; elsewhere the narrow text is taken as UTF-8.
#pragma once

#include <string>
#include <string_view>

std::u16string widen_ansi(std::string_view text);
