// test_plain_window: the least a tray program does, to measure nurvo beside. A visible window
// and a tray icon with the system's application icon, and nothing else until the window is
// closed. Sent `cpu_message`, it answers its own CPU time (user and kernel) in units of
// 100 ns: Wine reports no user time of one process to another.
#include <windows.h>

#include <shellapi.h>

namespace {
constexpr UINT cpu_message = WM_APP;

LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case cpu_message: {
        FILETIME created, ended, kernel, user;
        if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return -1;
        auto ticks = [](const FILETIME& t) {
            return static_cast<LRESULT>(static_cast<unsigned long long>(t.dwHighDateTime) << 32 |
                                        t.dwLowDateTime);
        };
        return ticks(kernel) + ticks(user);
    }
    case WM_DESTROY: {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = hwnd;
        Shell_NotifyIconW(NIM_DELETE, &data);
        PostQuitMessage(0);
        return 0;
    }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}
} // namespace

int main()
{
    WNDCLASSW type{};
    type.lpfnWndProc = procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    type.lpszClassName = L"test_plain_window";
    if (!RegisterClassW(&type)) return 1;
    HWND hwnd = CreateWindowExW(0, type.lpszClassName, L"plain", WS_OVERLAPPEDWINDOW, 40, 40, 200,
                                120, nullptr, nullptr, type.hInstance, nullptr);
    if (!hwnd) return 1;
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = hwnd;
    data.uFlags = NIF_ICON | NIF_MESSAGE;
    data.uCallbackMessage = WM_USER;
    data.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
    if (!Shell_NotifyIconW(NIM_ADD, &data)) return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
