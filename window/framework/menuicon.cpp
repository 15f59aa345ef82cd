#include "window/framework/menuicon.h"

#include "text/win32handle.h"

namespace {
// Loaded as data only, from the system folder alone, so that no shell32.dll planted
// beside the program is picked up and no code of it runs.
HMODULE shell()
{
    static const win32::library library(LoadLibraryExW(
        L"shell32.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_SEARCH_SYSTEM32));
    return library.get();
}
} // namespace

HBITMAP menuicon(int number)
{
    HMODULE module = number < 0 ? shell() : GetModuleHandleW(nullptr);
    if (!module || number == 0) return nullptr;
    int width = GetSystemMetrics(SM_CXSMICON);
    int height = GetSystemMetrics(SM_CYSMICON);
    WORD id = static_cast<WORD>(number < 0 ? -number : number);
    win32::icon icon(static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, width, height, LR_DEFAULTCOLOR)));
    if (!icon) return nullptr;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // positive: bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    win32::bitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
    if (!bitmap) return nullptr;
    // Zero alpha around the icon keeps the menu's background showing through.
    ZeroMemory(pixels, static_cast<size_t>(width) * height * 4);

    win32::dc dc(CreateCompatibleDC(nullptr));
    if (!dc) return nullptr;
    HGDIOBJ previous = SelectObject(dc.get(), bitmap.get());
    DrawIconEx(dc.get(), 0, 0, icon.get(), width, height, 0, nullptr, DI_NORMAL);
    SelectObject(dc.get(), previous);
    return bitmap.release();
}
