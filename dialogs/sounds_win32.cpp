/*
 * Reads the sound list's data from the registry: subkey and value each open their key below
 * `_root` and read one item into a fixed buffer. A failure becomes an empty optional, which the
 * caller takes as the end of the events or a missing value.
 */
#include "dialogs/sounds_win32.h"

#include <shlwapi.h>

#include "text/win32.h"
#include "text/win32handle.h"

namespace {
win32::key open(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    return win32::key(key);
}
} // namespace

std::optional<std::string> registry_sounds::subkey(const std::string& path, unsigned index) const
{
    win32::key key = open(_root, path);
    if (!key) return std::nullopt;
    // Room for the longest key name, 255 characters, and its NUL; the returned size leaves the NUL
    // out.
    char name[256];
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::string(name, size);
}

std::optional<std::string> registry_sounds::value(const std::string& path, const char* name) const
{
    win32::key key = open(_root, path);
    if (!key) return std::nullopt;
    char data[256];
    DWORD type = 0, size = sizeof data;
    if (RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    // The stored data need not end with a NUL; one that fills the buffer without one did not
    // fit.
    std::string_view text(data, size);
    // With 255 characters and a NUL, `size` is 256 and `end` 255, so the text fits. A value of 3
    // bytes without a NUL is taken whole, as substr(0, npos).
    std::size_t end = text.find('\0');
    if (end == std::string_view::npos && size == sizeof data) return std::nullopt;
    return std::string(text.substr(0, end));
}

std::optional<std::string> registry_sounds::indirect(const std::string& reference) const
{
    wchar_t text[128];
    if (FAILED(SHLoadIndirectString(to_wide(reference).c_str(), text, 128, nullptr)))
        return std::nullopt;
    return to_narrow(text);
}

std::string list_system_sounds(sound_table& table, const std::string& current)
{
    return list_system_sounds(table, current, registry_sounds());
}
