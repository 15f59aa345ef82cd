#include "window/icons/iconmodule.h"

#include <vector>

#include "text/win32error.h"
#include "window/icons/mascoticon.h"

namespace {
// Only data-loaded files are freed; the program's own module stays.
struct release_module {
    bool loaded;
    void operator()(HMODULE module) const
    {
        if (loaded && module) FreeLibrary(module);
    }
};

bool absolute(std::string_view path)
{
    return (!path.empty() && (path[0] == '\\' || path[0] == '/')) ||
           (path.size() >= 2 && path[1] == ':');
}

BOOL CALLBACK collect(HMODULE, LPCSTR, LPSTR name, LONG_PTR param)
{
    auto& numbers = *reinterpret_cast<std::vector<int>*>(param);
    if (IS_INTRESOURCE(name)) {
        numbers.push_back(LOWORD(reinterpret_cast<ULONG_PTR>(name)));
        return TRUE;
    }
    // A text name "#123" stands for the number; any other text name is not a set.
    if (name[0] != '#' || !name[1]) return TRUE;
    int number = 0;
    for (const char* digit = name + 1; *digit; ++digit) {
        if (*digit < '0' || *digit > '9') return TRUE;
        number = number * 10 + (*digit - '0');
        if (number > 0xFFFF) return TRUE;
    }
    numbers.push_back(number);
    return TRUE;
}
} // namespace

iconmodule::iconmodule() : _module(GetModuleHandleA(nullptr), release_module{false}) {}

iconmodule::iconmodule(HMODULE loaded, DWORD error)
    : _module(loaded, release_module{true}), _error(error)
{
}

std::string iconmodule::folder()
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD length = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) throw win32::error();
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) throw win32::error(ERROR_PATH_NOT_FOUND);
    path.resize(slash);
    return path;
}

iconmodule iconmodule::load(std::string_view path)
{
    if (path.empty()) return iconmodule();
    std::string file = absolute(path) ? std::string(path) : folder() + '\\' + std::string(path);
    // As a data file the loader neither runs the file's entry point nor resolves its
    // imports: a DLL in the program's folder can only ever give us pictures.
    HMODULE handle = LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    return iconmodule(handle, handle ? 0 : GetLastError());
}

void iconmodule::enumerate(const iconmodule& module, accept& sink)
{
    if (!module.handle()) return;
    // Names first: the sets are loaded outside the system's callback, so no exception
    // ever unwinds through it.
    std::vector<int> numbers;
    EnumResourceNamesA(module.handle(), "MASCOTICON", collect,
                       reinterpret_cast<LONG_PTR>(&numbers));
    for (int number : numbers) {
        try {
            mascoticon set = mascoticon::load(module, number);
            sink(number, set);
        } catch (...) {
        }
    }
}
