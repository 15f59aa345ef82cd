#include "window/notify/iconwindow.h"

#include <shellapi.h>

#include <algorithm>
#include <string>

#include "text/win32.h"
#include "text/win32handle.h"
#include "window/notify/balloontext.h"

namespace {
// The shell knows an icon by window and id, so every call has to use this same pair. uFlags starts
// at 0; callers set it for the members they fill.
NOTIFYICONDATAW icondata(HWND owner)
{
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = 0;
    return data;
}

// Cuts to the smallest of text length, limit and array size less one, which leaves room for the
// terminator.
template <std::size_t N> void copy(wchar_t (&target)[N], std::wstring_view text, std::size_t limit)
{
    std::size_t length = std::min({text.size(), limit, N - 1});
    std::copy_n(text.data(), length, target);
    target[length] = L'\0';
}
} // namespace

iconwindow::iconwindow(mascoticon icon, DWORD exstyle)
    : _icon(std::move(icon)), _tooltips(hwnd()),
      _taskbarcreated(RegisterWindowMessageW(L"TaskbarCreated")), _presence(hwnd())
{
    restyle(WS_POPUP, exstyle);
    _icon.frame(0);
}

iconwindow::~iconwindow()
{
    // After the window is gone there is no handle to name the icon by; ondestroy has deleted it by
    // then.
    if (hwnd()) notifyicon(false);
}

void iconwindow::showframe(int size)
{
    if (size == _icon.size()) return;
    _icon.resize(size);
    _icon.frame(_icon.current());
}

void iconwindow::settray(bool tray)
{
    // The size comes first because notifyicon hands the shell the picture as it is now.
    showframe(tray ? GetSystemMetrics(SM_CXSMICON) : _icon.iconsize());
    if (notifyicon(tray)) {
        // Visibility must change before refreshtip, which reads it to choose between tooltip and
        // tray tip.
        ShowWindow(hwnd(), tray ? SW_HIDE : SW_SHOWNOACTIVATE);
        refreshtip();
    } else {
        // Takes back the small size set above for the tray.
        showframe(_icon.iconsize());
        // Hidden without a tray icon nobody could reach the program: a start in tray
        // mode that the notification area refuses shows the mascot instead.
        if (!_intray && !IsWindowVisible(hwnd())) {
            ShowWindow(hwnd(), SW_SHOWNOACTIVATE);
            refreshtip();
        }
    }
}

bool iconwindow::notifyicon(bool add)
{
    NOTIFYICONDATAW data = icondata(hwnd());
    _awaiting = false;
    _retry.disarm(*this);
    if (!add) {
        _shell(NIM_DELETE, &data);
        _intray = false;
        return true;
    }
    data.uFlags = NIF_MESSAGE | NIF_ICON;
    data.uCallbackMessage = traymessage;
    data.hIcon = _icon.icon();
    // A shell that is still starting times out; the icon may have arrived anyway. The
    // error is cleared first: a failure that sets none must not pass for a stale time-out,
    // which would retry for ever.
    SetLastError(ERROR_SUCCESS);
    bool added = _shell(NIM_ADD, &data);
    if (!added && GetLastError() == ERROR_TIMEOUT) {
        added = _shell(NIM_MODIFY, &data);
        // Asked again from a timer: waiting here would stop every message of the thread.
        if (!added) {
            _retry.arm(*this, 1000);
            _awaiting = true;
        }
    }
    if (!added) return false;
    _intray = true;
    data.uVersion = NOTIFYICON_VERSION;
    _shell(NIM_SETVERSION, &data);
    return true;
}

void iconwindow::refreshicon()
{
    if (!traymode()) {
        InvalidateRect(hwnd(), nullptr, TRUE);
        return;
    }
    NOTIFYICONDATAW data = icondata(hwnd());
    data.uFlags = NIF_ICON;
    data.hIcon = _icon.icon();
    _shell(NIM_MODIFY, &data);
}

void iconwindow::refreshtip()
{
    if (!traymode()) {
        _tooltips.tip().settext();
        return;
    }
    NOTIFYICONDATAW data = icondata(hwnd());
    data.uFlags = NIF_TIP;
    copy(data.szTip, to_wide(_tooltips.tip().text), 127);
    _shell(NIM_MODIFY, &data);
}

void iconwindow::next(int duration)
{
    // A duration of 0 leaves the timer stopped, which is how a still picture and a resting window
    // stay on their frame.
    arm(*this, duration > 0 && !_resting ? static_cast<UINT>(duration) : 0);
}

void iconwindow::animate(int sequence)
{
    next(_icon.select(sequence));
    refreshicon();
}

void iconwindow::wakeup(window&)
{
    next(_icon.frame(_icon.current() + 1));
    refreshicon();
}

void iconwindow::rest(bool resting)
{
    // Without this a repeated false would start the current frame's time over.
    if (resting == _resting) return;
    _resting = resting;
    if (resting) {
        disarm(*this);
        return;
    }
    // The frame shown starts its time over; a sequence that had ended stays ended.
    if (_icon.sequence() >= 0) next(_icon.frame(_icon.current()));
}

void iconwindow::balloon(std::wstring_view text, int seconds, std::wstring_view title, int kind)
{
    if (!traymode()) {
        _tooltips.show(text, seconds, title, kind);
        return;
    }
    NOTIFYICONDATAW data = icondata(hwnd());
    data.uFlags = NIF_INFO;
    copy(data.szInfo, traycut(text), 255);
    copy(data.szInfoTitle, title, 63);
    data.uTimeout = static_cast<UINT>(seconds) * 1000;
    data.dwInfoFlags = static_cast<DWORD>(kind) & 3;
    _shell(NIM_MODIFY, &data);
}

void iconwindow::onpaint(HDC dc)
{
    RECT client;
    GetClientRect(hwnd(), &client);
    // Magenta is the mascot's transparent colour: what the icon leaves uncovered vanishes.
    win32::brush magenta(CreateSolidBrush(RGB(255, 0, 255)));
    FillRect(dc, &client, magenta.get());
    if (HICON picture = _icon.icon())
        DrawIconEx(dc, 0, 0, picture, client.right, client.bottom, 0, nullptr, DI_NORMAL);
}

void iconwindow::ontopmost(bool topmost)
{
    HWND band = topmost ? HWND_TOPMOST : HWND_NOTOPMOST;
    // The tooltips are top-level windows with a band of their own, so they have to be moved along.
    for (HWND tip : {_tooltips.hwnd(), _tooltips.tip().hwnd()})
        SetWindowPos(tip, band, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool iconwindow::popup(HMENU menu, LPARAM position)
{
    if (window::popup(menu, position)) return true;
    if (traymode()) {
        NOTIFYICONDATAW data = icondata(hwnd());
        _shell(NIM_SETFOCUS, &data);
    }
    return false;
}

void iconwindow::ondestroy()
{
    notifyicon(false);
}

LRESULT iconwindow::dispatch(UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == _taskbarcreated) {
        // The shell was restarted and has forgotten the icon, and with it the tip; or the
        // shell that tray mode waits for has come up.
        if (_awaiting)
            settray(true);
        else if (traymode() && notifyicon(true))
            refreshtip();
        return appwindow::dispatch(message, wparam, lparam);
    }
    if (_presence.update(message, wparam, lparam)) rest(!_presence.watched());
    switch (message) {
    case WM_SHOWWINDOW:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        _tooltips.hide();
        break;
    case traymessage: {
        UINT mapped;
        switch (LOWORD(lparam)) {
        case WM_CONTEXTMENU:
            mapped = WM_CONTEXTMENU;
            break;
        case NIN_SELECT:
            mapped = WM_LBUTTONDOWN;
            break;
        case NIN_KEYSELECT:
            mapped = WM_LBUTTONDBLCLK;
            break;
        default:
            return 0;
        }
        POINT cursor;
        if (!GetCursorPos(&cursor)) return 0;
        if (IsIconic(hwnd())) ShowWindow(hwnd(), SW_RESTORE);
        // Without the foreground the menu would not close when the user clicks elsewhere.
        SetForegroundWindow(hwnd());
        PostMessageW(hwnd(), mapped, 0, MAKELPARAM(cursor.x, cursor.y));
        return 0;
    }
    }
    return appwindow::dispatch(message, wparam, lparam);
}
