#include "window/framework/dpi.h"

namespace {
// Looked up at run time: GetDpiForWindow came with Windows 10 1607 and GetDpiForMonitor
// (shcore.dll) with Windows 8.1, while the program still starts on Windows 7.
using windowdpi_fn = UINT(WINAPI*)(HWND);
using monitordpi_fn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

template <typename F> F lookup(const wchar_t* module, const char* name)
{
    HMODULE dll = GetModuleHandleW(module);
    if (!dll) dll = LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return dll ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name))) : nullptr;
}
} // namespace

UINT dpi::system()
{
    HDC screen = GetDC(nullptr);
    int dots = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dots > 0 ? static_cast<UINT>(dots) : standard;
}

UINT dpi::of(HMONITOR monitor)
{
    static const auto formonitor = lookup<monitordpi_fn>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0, y = 0;
    // 0: MDT_EFFECTIVE_DPI, the DPI the user chose for that monitor.
    if (monitor && formonitor && formonitor(monitor, 0, &x, &y) == S_OK && x) return x;
    return system();
}

UINT dpi::of(HWND hwnd)
{
    static const auto forwindow = lookup<windowdpi_fn>(L"user32.dll", "GetDpiForWindow");
    if (forwindow)
        if (UINT dots = forwindow(hwnd)) return dots;
    return of(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
}
