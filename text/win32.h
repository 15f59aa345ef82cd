// Win32-only text helpers: string resources, formatting and code-page conversions.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"
#include "text/win32error.h"

// The string resource `id` of `module` (empty when missing), never cut.
std::string load_text(HINSTANCE module, UINT id);

// The string resource `id` used as a wsprintf-style format.
std::string format_text_v(HINSTANCE module, UINT id, va_list args);
std::string format_text(HINSTANCE module, UINT id, ...);

// The string resource `id` of the program's own module, split at its last character.
std::vector<std::string> load_list(UINT id);

std::wstring to_wide(std::string_view text, UINT codepage = CP_ACP);
std::string to_narrow(std::wstring_view text, UINT codepage = CP_ACP);
