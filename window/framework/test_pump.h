// Test support: runs the thread's messages while a test waits for what they bring about.
#pragma once

#include <windows.h>

#include <functional>

// Runs the messages until `done` holds. `limit_ms` only guards against a hang: generous, as a
// loaded machine must not fail a test. A WM_QUIT that a destroyed main window posts is
// dropped: no message loop runs here to end.
inline bool pump_until(const std::function<bool()>& done, DWORD limit_ms = 60000)
{
    DWORD const begin = GetTickCount();
    while (!done()) {
        if (GetTickCount() - begin > limit_ms) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}
