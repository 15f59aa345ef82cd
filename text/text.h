// Small text helpers shared by every layer. Portable: the platform half behind them is
// text/platform_win32.cpp on Windows and text/platform_native.cpp elsewhere.
#pragma once

#include <string>
#include <string_view>

// Signed decimal text of the value ("-1", "0").
std::string to_text(int value);

// The text with its environment variables (names between percent signs) expanded;
// undefined variables stay as written.
std::string expand_env(std::string_view text);

namespace text {
// Whether the byte is the lead byte of a double-byte character of the ANSI code page.
bool leadbyte(unsigned char byte);
} // namespace text
