/*
 * Looks through the user's Startup folder for a shortcut to the running program and creates or
 * deletes it as wanted. find_startup_link gathers the program's path and the shortcut in a
 * startup_link, which set_startup_link then acts on without searching again, so the link must be
 * found anew after a change. The search reads files through a shortcut_reader; shell_reader does
 * this with one shell link object per loaded file, shared by load, resolve and save.
 */
#include "dialogs/startup.h"

#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "text/win32.h"
#include "text/win32handle.h"

namespace {
using win32::com;

com<IShellLinkA> new_link()
{
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return {};
    return com<IShellLinkA>(link);
}

com<IPersistFile> file_of(IShellLinkA& link)
{
    IPersistFile* file = nullptr;
    if (FAILED(link.QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) return {};
    return com<IPersistFile>(file);
}

std::string target(IShellLinkA& link)
{
    // Stays empty when GetPath succeeds without a path, as for a link to something that is not a
    // file.
    char path[MAX_PATH] = "";
    if (FAILED(link.GetPath(path, MAX_PATH, nullptr, 0))) return {};
    return path;
}

bool save(IPersistFile& file, const std::string& path)
{
    std::wstring wide = to_wide(path);
    if (FAILED(file.Save(wide.c_str(), TRUE))) return false;
    file.SaveCompleted(wide.c_str());
    return true;
}

std::string program_path()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A truncated path gives a length of MAX_PATH, so it is refused rather than compared or linked
    // to.
    if (length == 0 || length >= MAX_PATH) return {};
    return path;
}

std::string startup_folder(bool create)
{
    char path[MAX_PATH];
    if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_STARTUP, create)) return {};
    return path;
}

// Compares text without regard to case; a short and a long name of one file count as different.
bool same_path(const std::string& a, const std::string& b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// resolve and save use the objects that load made, so they may be called only after load returned
// a target.
class shell_reader : public shortcut_reader {
public:
    std::string load(const std::string& file) override
    {
        _file = file;
        _link = new_link();
        _persist = _link ? file_of(*_link) : nullptr;
        if (!_persist || FAILED(_persist->Load(to_wide(file).c_str(), STGM_READ))) return {};
        return target(*_link);
    }
    std::string resolve() override
    {
        _link->Resolve(nullptr, SLR_NO_UI | SLR_NOSEARCH);
        return target(*_link);
    }
    void save() override { ::save(*_persist, _file); }

private:
    std::string _file;
    com<IShellLinkA> _link;
    com<IPersistFile> _persist;
};
} // namespace

std::string find_shortcut(const std::string& folder, const std::string& program, bool update,
                          shortcut_reader& reader)
{
    char pattern[MAX_PATH];
    if (!PathCombineA(pattern, folder.c_str(), "*")) return {};
    WIN32_FIND_DATAA entry;
    HANDLE first = FindFirstFileA(pattern, &entry);
    if (first == INVALID_HANDLE_VALUE) return {};
    win32::find_handle search(first);
    std::string found;
    do {
        // In a do loop `continue` goes to the condition, so the next entry is still fetched.
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (lstrcmpiA(PathFindExtensionA(entry.cFileName), ".lnk") != 0) continue;
        char path[MAX_PATH];
        if (!PathCombineA(path, folder.c_str(), entry.cFileName)) continue;
        std::string target = reader.load(path);
        bool ours = same_path(target, program);
        // The order matters: resolving is tried only for a readable target that does not exist, so
        // a working shortcut to another program is never resolved or saved.
        if (!ours && !target.empty() && !PathFileExistsA(target.c_str()) &&
            same_path(reader.resolve(), program)) {
            if (update) reader.save();
            ours = true;
        }
        if (ours) {
            found = path;
            break;
        }
    } while (FindNextFileA(search.get(), &entry));
    return found;
}

startup_link find_startup_link(bool update)
{
    startup_link found{program_path(), {}};
    if (found.program.empty()) return found;
    std::string folder = startup_folder(false);
    if (folder.empty()) return found;
    shell_reader reader;
    found.shortcut = find_shortcut(folder, found.program, update, reader);
    return found;
}

bool set_startup_link(const startup_link& link, bool wanted)
{
    // Already as wanted: a shortcut is there and wanted, or neither.
    if (!link.shortcut.empty() == wanted) return true;
    if (!wanted) return DeleteFileA(link.shortcut.c_str()) != FALSE;
    if (link.program.empty()) return false;

    auto shortcut = new_link();
    if (!shortcut || FAILED(shortcut->SetPath(link.program.c_str()))) return false;
    auto file = file_of(*shortcut);
    if (!file) return false;
    char name[MAX_PATH];
    lstrcpynA(name, PathFindFileNameA(link.program.c_str()), MAX_PATH);
    // For C:\Tools\mail.exe the name becomes mail.lnk.
    if (!PathRenameExtensionA(name, ".lnk")) return false;
    char path[MAX_PATH];
    std::string folder = startup_folder(true);
    if (folder.empty() || !PathCombineA(path, folder.c_str(), name)) return false;
    return save(*file, path);
}
