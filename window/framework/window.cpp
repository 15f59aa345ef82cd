#include "window/framework/window.h"

#include "text/win32error.h"
#include "window/framework/dpi.h"
#include "window/framework/menuicon.h"

window::window(const wchar_t* classname, HWND parent)
    : _hwnd(CreateWindowExW(0, classname, nullptr, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, parent, nullptr, GetModuleHandleW(nullptr), nullptr))
{
    if (!_hwnd) throw win32::error();
    try {
        subclass();
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the new window is
        // destroyed here.
        DestroyWindow(_hwnd);
        throw;
    }
}

window::window(HWND native) : _hwnd(native)
{
    if (!IsWindow(_hwnd)) throw win32::error(ERROR_INVALID_WINDOW_HANDLE);
    subclass();
}

window::~window()
{
    if (!_hwnd) return;
    HWND native = _hwnd;
    bool child = (GetWindowLongPtrW(native, GWL_STYLE) & WS_CHILD) != 0;
    // The tie is cut before DestroyWindow, so WM_DESTROY no longer reaches an object that is being
    // destructed. This also nulls _hwnd, hence the local copy.
    unsubclass();
    // A child belongs to its parent, which destroys it with itself.
    if (!child) DestroyWindow(native);
}

void window::subclass()
{
    // The address goes in first, because procedure needs it from its first message on.
    SetWindowLongPtrW(_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    auto previous = SetWindowLongPtrW(_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    if (!previous) {
        // The error is captured before the next call can change the thread's last error.
        win32::error failure;
        SetWindowLongPtrW(_hwnd, GWLP_USERDATA, 0);
        throw failure;
    }
    _classproc = reinterpret_cast<WNDPROC>(previous);
}

void window::unsubclass() noexcept
{
    // The old procedure returns first, so no message meets procedure with the address already
    // cleared.
    SetWindowLongPtrW(_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(_classproc));
    SetWindowLongPtrW(_hwnd, GWLP_USERDATA, 0);
    _hwnd = nullptr;
}

LRESULT window::classproc(UINT message, WPARAM wparam, LPARAM lparam)
{
    return CallWindowProcW(_classproc, _hwnd, message, wparam, lparam);
}

LRESULT CALLBACK window::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto self = reinterpret_cast<window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return 0;
    LRESULT result = 0;
    try {
        // An exception must not unwind through the system's dispatcher; it becomes the result 0.
        result = self->dispatch(message, wparam, lparam);
    } catch (...) {
        result = 0;
    }
    // Untying waits until dispatch is done, so ondestroy and the class procedure still have a
    // valid handle.
    if (message == WM_DESTROY && self->_hwnd == hwnd) self->unsubclass();
    return result;
}

LRESULT window::dispatch(UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        ondestroy();
        break;
    case WM_SIZE:
        onsize(LOWORD(lparam), HIWORD(lparam));
        break;
    case WM_NOTIFY:
        return onnotify(wparam, lparam);
    case WM_COMMAND:
        if (lparam == 0) oncommand(HIWORD(wparam));
        break;
    case WM_MEASUREITEM: {
        auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
        if (item.CtlType != ODT_MENU) break;
        SIZE room = menuiconroom(dpi::of(_hwnd));
        item.itemWidth = static_cast<UINT>(room.cx);
        item.itemHeight = static_cast<UINT>(room.cy);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        if (item.CtlType != ODT_MENU) break;
        drawmenu(item);
        return TRUE;
    }
    }
    return classproc(message, wparam, lparam);
}

LRESULT window::onnotify(WPARAM wparam, LPARAM lparam)
{
    return classproc(WM_NOTIFY, wparam, lparam);
}

void window::restyle(DWORD style, DWORD exstyle)
{
    constexpr DWORD kept = WS_CHILD | WS_VISIBLE;
    auto current = static_cast<DWORD>(GetWindowLongPtrW(_hwnd, GWL_STYLE));
    // A visible window given WS_POPUP ends with WS_POPUP | WS_VISIBLE, and a WS_CHILD in `style`
    // is dropped.
    SetWindowLongPtrW(_hwnd, GWL_STYLE, (style & ~kept) | (current & kept));
    if (exstyle) SetWindowLongPtrW(_hwnd, GWL_EXSTYLE, exstyle);
    // The system caches the frame; without this a new border or caption shows only
    // after the next move.
    SetWindowPos(_hwnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool window::hovered() const
{
    POINT cursor;
    if (!_hwnd || !GetCursorPos(&cursor)) return false;
    HWND under = WindowFromPoint(cursor);
    return under && (under == _hwnd || IsChild(_hwnd, under));
}
