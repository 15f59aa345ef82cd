// Hosts without the Win32 code pages: which ANSI code page text::leadbyte answers for.
// Only the native build has this; on Windows the system's code page decides.
#pragma once

namespace text {
// 932 selects the Shift_JIS lead bytes; any other value, the default 0, has none.
void use_codepage(unsigned codepage);
} // namespace text
