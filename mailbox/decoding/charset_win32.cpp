#include <windows.h>

#include "mailbox/decoding/charset.h"
#include "text/win32.h"
#include "text/win32handle.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {

using convert_function = HRESULT(WINAPI*)(LPDWORD mode, DWORD codepage, LPCSTR bytes, LPINT count,
                                          LPWSTR wide, LPINT wide_count);

// From the system folder only: a bare name is looked for in the program's own folder first,
// so a file named mlang.dll dropped beside nurvo.exe (a downloads folder, a USB stick) would
// run as our code.
HMODULE load_mlang()
{
    HMODULE module = LoadLibraryExW(L"mlang.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
    // Windows 7 without its loader update does not know the flag: name the file in full.
    wchar_t folder[MAX_PATH];
    UINT const length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    std::wstring const path = std::wstring(folder, length) + L"\\mlang.dll";
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

struct service {
    win32::library library{load_mlang()};
    convert_function convert =
        library ? reinterpret_cast<convert_function>(reinterpret_cast<void (*)()>(
                      GetProcAddress(library.get(), "ConvertINetMultiByteToUnicode")))
                : nullptr;
};

// Looked up once while the program starts, released at exit.
service const mlang;

} // namespace

bool charset::platform::service()
{
    return mlang.convert != nullptr;
}

std::string charset::platform::service_to_utf8(std::uint32_t codepage, std::uint32_t& mode,
                                               std::string_view bytes)
{
    if (bytes.empty()) return {};
    if (bytes.size() > INT_MAX / 2) throw error("too long");
    // Both calls start from the caller's mode: the first one, which only measures, moves
    // its copy to where the text ends.
    DWORD measure = mode;
    int count = static_cast<int>(bytes.size());
    int units = 0;
    if (mlang.convert(&measure, codepage, bytes.data(), &count, nullptr, &units) != S_OK)
        throw error("conversion refused");
    std::wstring wide(static_cast<std::size_t>(std::max(units, 0)) + 1, L'\0');
    DWORD state = mode;
    count = static_cast<int>(bytes.size());
    units = static_cast<int>(wide.size());
    if (mlang.convert(&state, codepage, bytes.data(), &count, wide.data(), &units) != S_OK)
        throw error("conversion refused");
    wide.resize(static_cast<std::size_t>(std::clamp(units, 0, static_cast<int>(wide.size()))));
    mode = state;
    return to_narrow(wide, CP_UTF8);
}

std::string charset::platform::codepage_to_utf8(std::uint32_t codepage, std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > INT_MAX / 2) return {};
    int const size = static_cast<int>(bytes.size());
    int const units = MultiByteToWideChar(codepage, 0, bytes.data(), size, nullptr, 0);
    if (units <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    int const done = MultiByteToWideChar(codepage, 0, bytes.data(), size, wide.data(), units);
    wide.resize(static_cast<std::size_t>(done > 0 ? done : 0));
    return to_narrow(wide, CP_UTF8);
}
