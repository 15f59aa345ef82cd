// Real mouse input for tests: the clicks arrive through the system's input queue, as a
// user's would, not as messages posted to the window.
#pragma once

#include <windows.h>

#include <string>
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

// Moves the pointer as the user's mouse does, through the X server (xdotool), so that the
// windows under it see it come and go as they would a real mouse. False when the pointer is
// not there 10 s later.
inline bool pointto(int x, int y)
{
    std::string line =
        "Z:\\usr\\bin\\xdotool mousemove " + std::to_string(x) + " " + std::to_string(y);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started))
        return false;
    // Wine hands out no handle to wait on for a Unix program: the pointer's place tells.
    for (HANDLE handle : {started.hThread, started.hProcess})
        if (handle) CloseHandle(handle);
    for (DWORD begin = GetTickCount(); GetTickCount() - begin < 10000; Sleep(10)) {
        POINT now;
        if (GetCursorPos(&now) && now.x == x && now.y == y) return true;
    }
    return false;
}
