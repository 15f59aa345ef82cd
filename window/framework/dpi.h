// Pixel sizes given at 96 DPI, scaled to the DPI of the monitor a window is on. The
// program declares itself per-monitor aware, so the system scales nothing for it: a
// 64-pixel picture stays 64 device pixels on a 150 % monitor unless we scale it.
#pragma once

#include <windows.h>

namespace dpi {
constexpr UINT standard = 96;

// The DPI of the monitor `hwnd` is on; the system DPI where the system cannot tell
// per monitor (before Windows 8.1 and 10).
UINT of(HWND hwnd);
// The DPI of `monitor`, likewise.
UINT of(HMONITOR monitor);
// The DPI the system's metrics (fonts, icon sizes) are given in.
UINT system();

// `pixels` at 96 DPI in device pixels at `dots`, rounded.
inline int scale(int pixels, UINT dots)
{
    return MulDiv(pixels, static_cast<int>(dots), static_cast<int>(standard));
}
// Device pixels at `dots` as pixels at 96 DPI, rounded: what is stored keeps its meaning.
inline int unscale(int pixels, UINT dots)
{
    return MulDiv(pixels, static_cast<int>(standard), static_cast<int>(dots));
}
} // namespace dpi
