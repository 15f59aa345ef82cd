/*
 * Builds the list of selectable sets and the preview of one named set. build() passes the list
 * itself to iconmodule::enumerate, which calls operator() for each valid set; that appends an
 * entry named by number alone, and build() adds the file name afterwards. A picture that fails to
 * load drops the set from the list, while a preview falls back to the question mark.
 */
#include "window/icons/iconlist.h"

#include <algorithm>
#include <utility>

#include "text/text.h"
#include "text/win32error.h"
#include "window/icons/iconname.h"
#include "window/icons/mascoticon.h"

namespace {
HICON loadicon(HMODULE module, int number, int size)
{
    return static_cast<HICON>(
        LoadImageA(module, MAKEINTRESOURCEA(number), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}
} // namespace

iconspec::iconspec(std::string spec, int size, win32::icon icon)
    : spec(std::move(spec)), size(size), icon(std::move(icon))
{
}

// The parameter is called text so that `spec` in the body means the member, not a moved-from
// argument.
iconspec::iconspec(std::string text, int largest) : spec(std::move(text))
{
    try {
        iconname name = iconname::parse(spec);
        mascoticon set = mascoticon::load(iconmodule::load(name.module), name.number);
        int wanted = std::min(set.iconsize(), largest);
        if (wanted <= 0) wanted = set.iconsize();
        icon.reset(loadicon(set.module().handle(), set.defaulticon(), wanted));
        if (icon) {
            // Keeps the set's own size even when the picture is smaller: size 64 with largest 32
            // stores 64.
            size = set.iconsize();
            return;
        }
    } catch (...) {
    }
    size = 64;
    // LoadIcon returns a shared icon that must not be destroyed, so the owner gets a copy.
    icon.reset(CopyIcon(LoadIconA(nullptr, IDI_QUESTION)));
}

void iconlist::operator()(int number, mascoticon& set)
{
    // Size 0 asks for the picture at the size it has in the module.
    int size = std::min(set.iconsize(), 64);
    win32::icon icon(loadicon(set.module().handle(), set.defaulticon(), size));
    // A set whose preview cannot be drawn could not be told apart in the icon dialog.
    if (!icon) throw win32::error();
    emplace_back(to_text(number), size, std::move(icon));
}

void iconlist::build()
{
    iconmodule::enumerate(iconmodule(), *this);
    for (iconspec& entry : *this) {
        if (entry.spec == "1") entry.spec.clear();
    }
    std::string folder = iconmodule::folder();
    for (const char* pattern : {"\\*.dll", "\\*.ico"}) {
        WIN32_FIND_DATAA found;
        HANDLE first = FindFirstFileA((folder + pattern).c_str(), &found);
        if (first == INVALID_HANDLE_VALUE) continue;
        win32::find_handle search(first);
        do {
            // continue still evaluates the loop condition, so the search moves on to the next
            // file.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            std::size_t added = size();
            iconmodule::enumerate(iconmodule::load(found.cFileName), *this);
            // Only the entries this file appended get the suffix: "1" becomes "1,goodset.dll".
            for (; added < size(); ++added) {
                (*this)[added].spec += std::string(",") + found.cFileName;
            }
        } while (FindNextFileA(search.get(), &found));
    }
}
