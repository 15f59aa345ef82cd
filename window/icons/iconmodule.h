// Modules that hold icon sets: the program itself, or a DLL or icon file of the program's
// folder mapped as data, so none of its code ever runs.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

class mascoticon;

// Shared and reference-counted: the file is unloaded when the last copy goes, so a
// `mascoticon` keeps its module (and the table it points into) alive by holding one.
class iconmodule {
public:
    // Receives each valid set that `enumerate` finds.
    class accept {
    public:
        virtual ~accept() = default;
        // May throw: the enumeration drops the set and goes on.
        virtual void operator()(int number, mascoticon& set) = 0;
    };

    // The program itself.
    iconmodule();

    // Empty path: the program. A relative path is taken in the program's folder. A file
    // that cannot be loaded gives a module without handle, from which no set loads.
    // Throws win32::error when the program's folder cannot be determined.
    static iconmodule load(std::string_view path);

    // Loads every MASCOTICON set of `module` in the system's order and hands the valid
    // ones to `sink`; malformed sets and throwing sinks are skipped.
    static void enumerate(const iconmodule& module, accept& sink);

    // The folder of the program's executable, without a trailing separator.
    // Throws win32::error.
    static std::string folder();

    HMODULE handle() const noexcept { return _module.get(); }
    // Why the module has no handle (the system error of the failed load), else 0.
    DWORD error() const noexcept { return _error; }

private:
    iconmodule(HMODULE loaded, DWORD error);

    std::shared_ptr<HINSTANCE__> _module;
    DWORD _error = 0;
};
