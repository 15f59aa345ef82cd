// Test support: what the screen shows of the main window's context menu and balloon.
#pragma once

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "text/win32.h"
#include "window/framework/dpi.h"
#include "window/framework/test_pump.h"
#include "window/framework/test_shownmenu.h"
#include "window/notify/test_iconwindow_peer.h"

// Stands in for the program's commands with their icons.
struct pictured : window::command {
    explicit pictured(int icon) : command(icon) {}
    void execute(window&) override {}
};

// Registers stand-ins for fetch, summary, settings and exit with the program's icons, and
// checks that each text of the menu shows whole.
inline void expect_the_menu_holds_its_texts(mascotwindow& main)
{
    for (auto [id, icon] : {std::pair{1, -265}, {2, -281}, {11, -274}, {99, -28}})
        main.addcommand(id, std::make_shared<pictured>(icon));
    HMENU menu = mascotwindow_test_peer::menu(main);
    RECT place;
    GetWindowRect(main.hwnd(), &place);
    UINT dots = dpi::of(main.hwnd());
    UINT preferred = GetMenuDefaultItem(menu, FALSE, 0);
    auto whole = [&](const shownitem& item) {
        wchar_t text[128];
        GetMenuStringW(menu, item.id, text, 128, MF_BYCOMMAND);
        return find(item, menutext(text, item.id == preferred, dots)) >= 0;
    };
    std::vector<shownitem> items =
        showmenu(main, menu, {place.left, place.bottom}, [&](const std::vector<shownitem>& shown) {
            return std::all_of(shown.begin(), shown.end(), whole);
        });
    ASSERT_FALSE(items.empty()) << "the menu never drew its texts";
    for (const shownitem& item : items) {
        wchar_t text[128];
        GetMenuStringW(menu, item.id, text, 128, MF_BYCOMMAND);
        EXPECT_TRUE(whole(item)) << "does not show whole: " << to_narrow(text, CP_UTF8);
    }
}

// The balloon is up beside the mascot, its stem on the middle of the mascot's bottom or top
// edge, and its text shows whole, as its own font draws it.
inline void expect_the_balloon_beside_the_mascot_whole(mascotwindow& main)
{
    HWND tip = iconwindow_test_peer::tips(main).hwnd();
    ASSERT_TRUE(IsWindowVisible(tip));
    RECT balloon, mascot, overlap;
    GetWindowRect(tip, &balloon);
    GetWindowRect(main.hwnd(), &mascot);
    EXPECT_FALSE(IntersectRect(&overlap, &balloon, &mascot)) << "the balloon covers the mascot";
    EXPECT_TRUE(balloon.top == mascot.bottom || balloon.bottom == mascot.top)
        << balloon.top << ' ' << balloon.bottom << " beside " << mascot.top << ' ' << mascot.bottom;
    long middle = (mascot.left + mascot.right) / 2;
    EXPECT_LE(balloon.left, middle);
    EXPECT_GE(balloon.right, middle);

    std::wstring text = iconwindow_test_peer::tips(main).shown();
    auto font = reinterpret_cast<HFONT>(SendMessageW(tip, WM_GETFONT, 0, 0));
    RECT extent{0, 0, static_cast<LONG>(SendMessageW(tip, TTM_GETMAXTIPWIDTH, 0, 0)), 0};
    constexpr UINT layout = DT_WORDBREAK | DT_EXTERNALLEADING | DT_NOPREFIX;
    painted(1, 1, [&](HDC dc) {
        HGDIOBJ old = SelectObject(dc, font);
        DrawTextW(dc, text.c_str(), -1, &extent, layout | DT_CALCRECT);
        SelectObject(dc, old);
    });
    sample block = painted(
        extent.right, extent.bottom,
        [&](HDC dc) {
            HGDIOBJ old = SelectObject(dc, font);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, static_cast<COLORREF>(SendMessageW(tip, TTM_GETTIPTEXTCOLOR, 0, 0)));
            RECT all = extent;
            DrawTextW(dc, text.c_str(), -1, &all, layout);
            SelectObject(dc, old);
        },
        static_cast<COLORREF>(SendMessageW(tip, TTM_GETTIPBKCOLOR, 0, 0)));
    // The display may show the balloon's drawing some time after it was made.
    EXPECT_TRUE(pump_until([&] { return find(grabbed(balloon), block) >= 0; }, 10000))
        << "waited 10 s for the balloon's text to show whole";
}
