#include "window/framework/menuicon.h"

#include "text/win32handle.h"
#include "window/framework/dpi.h"

namespace {
// Loaded as data only, from the system folder alone, so that no shell32.dll planted
// beside the program is picked up and no code of it runs.
HMODULE shell()
{
    static const win32::library library(LoadLibraryExW(
        L"shell32.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_SEARCH_SYSTEM32));
    return library.get();
}

// The system's small-icon size is at the system DPI.
int iconside(UINT dots)
{
    return MulDiv(GetSystemMetrics(SM_CXSMICON), static_cast<int>(dots),
                  static_cast<int>(dpi::system()));
}
} // namespace

HICON menuicon(int number, UINT dots)
{
    HMODULE module = number < 0 ? shell() : GetModuleHandleW(nullptr);
    if (!module || number == 0) return nullptr;
    int side = iconside(dots);
    WORD id = static_cast<WORD>(number < 0 ? -number : number);
    return static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
}

SIZE menuiconroom(UINT dots)
{
    int side = iconside(dots);
    return {side + dpi::scale(4, dots), side};
}

void drawmenuicon(const DRAWITEMSTRUCT& item, HICON icon, UINT dots)
{
    if (!icon) return;
    int side = iconside(dots);
    int top = item.rcItem.top + (item.rcItem.bottom - item.rcItem.top - side) / 2;
    DrawIconEx(item.hDC, item.rcItem.left, top, icon, side, side, 0, nullptr, DI_NORMAL);
}
