// What tests read inside the icon window and the main window built on it.
#pragma once

#include <windows.h>

#include <vector>

#include "window/framework/tooltips.h"
#include "window/icons/mascoticon.h"
#include "window/notify/balloontext.h"
#include "window/notify/iconwindow.h"
#include "window/notify/mascotwindow.h"

struct iconwindow_test_peer {
    static const mascoticon& icon(const iconwindow& w) { return w._icon; }
    static tooltips& tips(iconwindow& w) { return w._tooltips; }
    static bool resting(const iconwindow& w) { return w._resting; }
    // Puts `shell` in the place of Shell_NotifyIconW for every call of the window.
    static void shell(iconwindow& w, decltype(&Shell_NotifyIconW) shell) { w._shell = shell; }
    static const window::timer& retry(const iconwindow& w) { return w._retry; }
};

struct mascotwindow_test_peer {
    static HMENU menu(const mascotwindow& w) { return w._menu.get(); }
    static const std::vector<balloonentry>& entries(const mascotwindow& w) { return w._entries; }
};
