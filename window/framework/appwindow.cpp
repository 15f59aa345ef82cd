/*
 * Registers one window class for application windows and turns their raw messages into handler
 * calls. The class must exist before the base constructor creates the window, so registerclass
 * runs as its argument. dispatch unpacks the messages it knows for the handlers and leaves the
 * rest to window::dispatch.
 */
#include "window/framework/window.h"

#include "text/win32error.h"

namespace {
constexpr wchar_t classname[] = L"appwindow";

// Looks the class up first, since registering the same name twice would fail; later windows reuse
// the first one's class.
const wchar_t* registerclass()
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExW(module, classname, &wc)) return classname;
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = module;
    wc.hIcon = LoadIconW(module, MAKEINTRESOURCEW(0));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.lpszClassName = classname;
    if (!RegisterClassExW(&wc)) throw win32::error();
    return classname;
}

// Ends the paint even when the handler throws, so that the paint DC is released.
class paint {
public:
    explicit paint(HWND hwnd) : _hwnd(hwnd), _dc(BeginPaint(hwnd, &_ps)) {}
    paint(const paint&) = delete;
    paint& operator=(const paint&) = delete;
    ~paint() { EndPaint(_hwnd, &_ps); }
    HDC dc() const { return _dc; }

private:
    HWND _hwnd;
    // BeginPaint fills this while _dc is initialised, so it is declared before _dc; EndPaint needs
    // the same record.
    PAINTSTRUCT _ps;
    HDC _dc;
};
} // namespace

appwindow::appwindow() : window(registerclass(), nullptr) {}

LRESULT appwindow::dispatch(UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_PAINT: {
        paint painting(hwnd());
        onpaint(painting.dc());
        return 0;
    }
    case WM_ERASEBKGND:
        onerase(reinterpret_cast<HDC>(wparam));
        return 1;
    case WM_GETMINMAXINFO:
        // The defaults go in first, so that onminmax has the last word on the limits.
        window::dispatch(message, wparam, lparam);
        onminmax(reinterpret_cast<MINMAXINFO*>(lparam));
        return 0;
    case WM_DPICHANGED:
        // Both words of wparam carry the new DPI, the same for every application window.
        if (!lparam || !HIWORD(wparam)) break;
        ondpichanged(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
        return 0;
    case WM_WINDOWPOSCHANGED:
        if (!(reinterpret_cast<const WINDOWPOS*>(lparam)->flags & SWP_NOZORDER)) {
            ontopmost((GetWindowLongPtrW(hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
        }
        // The message still goes on, because default handling derives WM_SIZE and WM_MOVE from it.
        break;
    }
    return window::dispatch(message, wparam, lparam);
}

LRESULT appwindow::onnotify(WPARAM wparam, LPARAM lparam)
{
    HWND sender = reinterpret_cast<const NMHDR*>(lparam)->hwndFrom;
    // Sending the window its own notification back could recurse without end.
    if (sender == hwnd()) return 0;
    return SendMessageW(sender, WM_NOTIFY, wparam, lparam);
}

// A suggested rectangle of {100, 50, 400, 250} gives position 100, 50 and size 300 by 200.
void appwindow::ondpichanged(UINT /*dpi*/, const RECT& suggested)
{
    SetWindowPos(hwnd(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void appwindow::topmost(bool flag)
{
    SetWindowPos(hwnd(), flag ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
