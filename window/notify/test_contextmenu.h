// Test support: the main window's context menu as the screen shows it holds every text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "text/win32.h"
#include "window/framework/dpi.h"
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
    std::vector<shownitem> items = showmenu(main, menu, {place.left, place.bottom});
    ASSERT_FALSE(items.empty()) << "the menu never drew its texts";
    UINT dots = dpi::of(main.hwnd());
    UINT preferred = GetMenuDefaultItem(menu, FALSE, 0);
    for (const shownitem& item : items) {
        wchar_t text[128];
        GetMenuStringW(menu, item.id, text, 128, MF_BYCOMMAND);
        EXPECT_GE(find(item, menutext(text, item.id == preferred, dots)), 0)
            << "does not show whole: " << to_narrow(text, CP_UTF8);
    }
}
