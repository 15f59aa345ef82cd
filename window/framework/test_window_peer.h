// What tests read inside a window and a timer, and the firing they simulate on a timer.
#pragma once

#include <windows.h>

#include <vector>

#include "window/framework/window.h"

struct window_test_peer {
    static const std::vector<window::entry>& commands(const window& w) { return w._commands; }
    static const std::vector<window::menupicture>& menuicons(const window& w)
    {
        return w._menuicons;
    }
};

struct timer_test_peer {
    static bool armed(const window::timer& t) { return t._duration != 0; }
    static UINT duration(const window::timer& t) { return t._duration; }
    // Tick count (GetTickCount) when the timer was armed.
    static DWORD start(const window::timer& t) { return t._start; }
    // What a firing of the system timer at tick count `now` does.
    static void elapse(window::timer& t, HWND native, DWORD now) { t.elapse(native, now); }
};
