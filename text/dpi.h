// The scale a window is shown at. Under per-monitor awareness each monitor has its own DPI;
// fixed pixel sizes are written for 96 DPI and scaled by this on use.
#pragma once

#include <windows.h>

// The DPI of the window's monitor; the system DPI where the system has no per-window DPI
// (before Windows 10 1607, which the program still runs on, so the call is looked up).
inline UINT window_dpi(HWND hwnd)
{
    using query = UINT(WINAPI*)(HWND);
    static const auto for_window = reinterpret_cast<query>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (for_window && hwnd)
        if (UINT dpi = for_window(hwnd)) return dpi;
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// Pixels at 96 DPI as pixels at `dpi`, rounded; and back with `unscaled`.
inline int scaled(int pixels, UINT dpi)
{
    return MulDiv(pixels, static_cast<int>(dpi), 96);
}
inline int unscaled(int pixels, UINT dpi)
{
    return MulDiv(pixels, 96, static_cast<int>(dpi));
}
