// Real mouse input for tests: the clicks arrive through the system's input queue, as a
// user's would, not as messages posted to the window.
#pragma once

#include <windows.h>

#include <vector>

// `times` left clicks at a point of `target`'s client area; two in a row make a double click.
inline void click(HWND target, POINT at, int times)
{
    ClientToScreen(target, &at);
    SetCursorPos(at.x, at.y);
    std::vector<INPUT> input;
    for (int i = 0; i < times; ++i) {
        for (DWORD flag : {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}) {
            INPUT one{};
            one.type = INPUT_MOUSE;
            one.mi.dwFlags = flag;
            input.push_back(one);
        }
    }
    SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}
