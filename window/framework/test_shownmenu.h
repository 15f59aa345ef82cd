// Test support: shows a popup menu from a window, reads each item's place and the screen's
// pixels under it while the menu is up, and closes the menu again.
#pragma once

#include <windows.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "window/framework/window.h"

struct shownitem {
    UINT id;
    // Screen coordinates.
    RECT place;
    // The item's pixels as the screen shows them, row by row, 0x00RRGGBB.
    std::vector<DWORD> pixels;

    long width() const { return place.right - place.left; }
    DWORD at(long x, long y) const { return pixels[static_cast<std::size_t>(y * width() + x)]; }
    // Text and outlines, against the light menu background.
    static bool ink(DWORD pixel)
    {
        return ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 3 * 128;
    }
    bool inkcolumn(long x) const
    {
        for (long y = 0; y < place.bottom - place.top; ++y)
            if (ink(at(x, y))) return true;
        return false;
    }
    // The rightmost column (from the item's left) holding ink; -1 when none does.
    long lastink() const
    {
        for (long x = width() - 1; x >= 0; --x)
            if (inkcolumn(x)) return x;
        return -1;
    }
};

// A picture painted by `paint` over `background`.
struct sample {
    long width, height;
    std::vector<DWORD> pixels;
};

inline sample painted(long width, long height, const std::function<void(HDC)>& paint,
                      COLORREF background = GetSysColor(COLOR_MENU))
{
    sample result{width, height, {}};
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    HBRUSH fill = CreateSolidBrush(background);
    FillRect(dc, &all, fill);
    DeleteObject(fill);
    paint(dc);
    GdiFlush();
    if (bits) {
        auto first = static_cast<const DWORD*>(bits);
        for (long p = 0; p < width * height; ++p) result.pixels.push_back(first[p] & 0xFFFFFF);
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return result;
}

// The left column where `part` shows whole in the item; -1 when it shows nowhere.
inline long find(const shownitem& item, const sample& part)
{
    long height = item.place.bottom - item.place.top;
    for (long top = 0; top + part.height <= height; ++top)
        for (long left = 0; left + part.width <= item.width(); ++left) {
            bool same = true;
            for (long y = 0; same && y < part.height; ++y)
                for (long x = 0; same && x < part.width; ++x)
                    same = item.at(left + x, top + y) ==
                           part.pixels[static_cast<std::size_t>(y * part.width + x)];
            if (same) return left;
        }
    return -1;
}

// A menu item's text (with its & prefix) as a menu draws it: in the menu font at `dots`,
// bold for the default item, in the menu's text colour.
inline sample menutext(const wchar_t* text, bool bold, UINT dots)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW font = metrics.lfMenuFont;
    HDC screen = GetDC(nullptr);
    font.lfHeight =
        MulDiv(font.lfHeight, static_cast<int>(dots), GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    if (bold) font.lfWeight = FW_BOLD;
    HFONT made = CreateFontIndirectW(&font);
    RECT extent{0, 0, 0, 0};
    painted(1, 1, [&](HDC dc) {
        HGDIOBJ old = SelectObject(dc, made);
        DrawTextW(dc, text, -1, &extent, DT_CALCRECT | DT_SINGLELINE);
        SelectObject(dc, old);
    });
    sample result = painted(extent.right, extent.bottom, [&](HDC dc) {
        HGDIOBJ old = SelectObject(dc, made);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
        RECT all = extent;
        DrawTextW(dc, text, -1, &all, DT_SINGLELINE);
        SelectObject(dc, old);
    });
    DeleteObject(made);
    return result;
}

// What the screen shows in `place` now, as an item of id 0.
inline shownitem grabbed(RECT place)
{
    shownitem part{0, place, {}};
    long width = part.width(), height = place.bottom - place.top;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, place.left, place.top, SRCCOPY);
    GdiFlush();
    if (bits) {
        auto first = static_cast<const DWORD*>(bits);
        for (long p = 0; p < width * height; ++p) part.pixels.push_back(first[p] & 0xFFFFFF);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return part;
}

namespace shown {
struct state {
    HMENU menu;
    std::function<bool(const std::vector<shownitem>&)> ready;
    std::vector<shownitem> items;
    int tries = 0;
};

inline state*& current()
{
    static state* now = nullptr;
    return now;
}

inline void CALLBACK read(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    state& s = *current();
    s.items.clear();
    bool painted = false;
    for (int i = 0, n = GetMenuItemCount(s.menu); i < n; ++i) {
        if (GetMenuState(s.menu, i, MF_BYPOSITION) & MF_SEPARATOR) continue;
        RECT place;
        if (!GetMenuItemRect(nullptr, s.menu, i, &place)) continue;
        shownitem item = grabbed(place);
        item.id = GetMenuItemID(s.menu, i);
        if (item.pixels.empty()) continue;
        painted = painted || item.lastink() >= 0;
        s.items.push_back(std::move(item));
    }
    // A loaded machine may not have drawn the menu yet.
    if (!(painted && (!s.ready || s.ready(s.items))) && ++s.tries < 40) {
        SetTimer(nullptr, 0, 250, read);
        return;
    }
    EndMenu();
}
} // namespace shown

// The items of `menu` as `owner` shows it at `at` (screen coordinates), separators left
// out, read again until `ready` holds for them or about ten seconds have passed; empty when
// the menu never drew any text.
inline std::vector<shownitem>
showmenu(window& owner, HMENU menu, POINT at,
         std::function<bool(const std::vector<shownitem>&)> ready = nullptr)
{
    shown::state s{menu, std::move(ready), {}};
    shown::current() = &s;
    SetForegroundWindow(owner.hwnd());
    SetTimer(nullptr, 0, 300, shown::read);
    owner.popup(menu, MAKELPARAM(at.x, at.y));
    shown::current() = nullptr;
    if (s.tries >= 40 && std::none_of(s.items.begin(), s.items.end(),
                                      [](const shownitem& i) { return i.lastink() >= 0; }))
        s.items.clear();
    return s.items;
}
