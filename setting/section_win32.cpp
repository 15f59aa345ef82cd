#include "setting/section.h"

#include <windows.h>

#include <string>

namespace {
std::wstring wide(std::string_view text)
{
    std::wstring out(text.size(), L'\0');
    out.resize(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                   out.data(), static_cast<int>(out.size())));
    return out;
}
} // namespace

bool setting::same_section(std::string_view a, std::string_view b)
{
    std::wstring x = wide(section_core(a)), y = wide(section_core(b));
    return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}
