/*
 * Picks the settings file: an existing one beside the program wins, otherwise the one under the
 * application data is used, with its folders created on the way.
 */
#include "app/settingsfile.h"

#include <windows.h>

#include <shlobj.h>
#include <shlwapi.h>

namespace {
// Refuses a text that is empty or leaves no room for the terminator: 259 characters fit, 260 do
// not. The copy adds no terminator itself.
bool assign(char (&path)[MAX_PATH], const std::string& text)
{
    if (text.empty() || text.size() >= MAX_PATH) return false;
    text.copy(path, text.size());
    path[text.size()] = '\0';
    return true;
}
} // namespace

std::string settingsfile(const std::string& program, const std::string& appdata)
{
    char path[MAX_PATH];
    if (assign(path, program) && PathRemoveFileSpecA(path) && PathAppendA(path, "nurvo.ini") &&
        PathFileExistsA(path))
        return path;

    if (!assign(path, appdata) || !PathAppendA(path, "nurvo\\nurvo.ini")) return {};
    char folder[MAX_PATH];
    // The folder is cut from a copy, since the full path is still needed below.
    lstrcpyA(folder, path);
    PathRemoveFileSpecA(folder);
    int made = SHCreateDirectoryExA(nullptr, folder, nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS)
        return {};
    // Create-new leaves a file that is already there alone.
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return path;
}
