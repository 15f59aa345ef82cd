/*
 * Sends a message to the top-level windows of this process, one after the other. The parameters
 * stay on the stack of broadcast, which works because EnumWindows returns only after its last
 * callback.
 */
#include "window/framework/window.h"

namespace {
struct message {
    UINT id;
    WPARAM wparam;
    LPARAM lparam;
};

BOOL CALLBACK send(HWND hwnd, LPARAM context)
{
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    if (process == GetCurrentProcessId()) {
        auto m = reinterpret_cast<const message*>(context);
        DWORD_PTR answer = 0;
        // A window that hangs is skipped after the time-out.
        SendMessageTimeoutW(hwnd, m->id, m->wparam, m->lparam, SMTO_NORMAL, 1000, &answer);
    }
    // TRUE continues the enumeration, even after a failed send.
    return TRUE;
}
} // namespace

void broadcast(UINT id, WPARAM wparam, LPARAM lparam)
{
    message m{id, wparam, lparam};
    EnumWindows(send, reinterpret_cast<LPARAM>(&m));
}
