#include "window/framework/tooltips.h"

#include <commctrl.h>

#include <cstddef>

#include "text/win32.h"
#include "window/framework/dpi.h"

namespace {
// The tooltip class comes with the common controls; answers `owner` so that it can run
// before the base class is constructed.
HWND withcontrols(HWND owner)
{
    static const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&classes);
    return owner;
}

TTTOOLINFOW toolinfo(HWND owner)
{
    // The tool record as common controls 5 knows it, so the size is accepted by both.
    TTTOOLINFOW tool{};
    tool.cbSize = offsetof(TTTOOLINFOW, lpReserved);
    tool.hwnd = owner;
    tool.uId = 0;
    return tool;
}

std::wstring tooltext(HWND tip, HWND owner)
{
    std::wstring buffer(8192, L'\0');
    TTTOOLINFOW tool = toolinfo(owner);
    tool.lpszText = buffer.data();
    SendMessageW(tip, TTM_GETTEXTW, buffer.size(), reinterpret_cast<LPARAM>(&tool));
    buffer.resize(wcslen(buffer.c_str()));
    return buffer;
}

// The balloon's lines wrap at 300 pixels at 96 DPI, scaled to the owner's monitor.
int wrapwidth(HWND owner)
{
    return dpi::scale(300, dpi::of(owner));
}

void cancelleave(HWND owner)
{
    TRACKMOUSEEVENT leave{sizeof leave, TME_CANCEL | TME_LEAVE, owner, 0};
    TrackMouseEvent(&leave);
}
} // namespace

tooltips::status::status(HWND owner) : window(TOOLTIPS_CLASSW, withcontrols(owner)), _owner(owner)
{
    restyle(WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0);
    TTTOOLINFOW tool = toolinfo(owner);
    tool.uFlags = TTF_SUBCLASS;
    tool.lpszText = const_cast<wchar_t*>(L"");
    GetClientRect(owner, &tool.rect);
    if (!SendMessageW(hwnd(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)))
        throw win32::error();
}

LRESULT tooltips::status::onnotify(WPARAM wparam, LPARAM lparam)
{
    if (reinterpret_cast<const NMHDR*>(lparam)->code == TTN_POP) track(true);
    return window::onnotify(wparam, lparam);
}

void tooltips::status::track(bool hovered)
{
    if (hovered) {
        TRACKMOUSEEVENT leave{sizeof leave, TME_LEAVE, _owner, 0};
        TrackMouseEvent(&leave);
    } else if (!IsWindowVisible(hwnd())) {
        SendMessageW(hwnd(), TTM_ACTIVATE, FALSE, 0);
        SendMessageW(hwnd(), TTM_ACTIVATE, TRUE, 0);
    }
}

void tooltips::status::cover()
{
    TTTOOLINFOW tool = toolinfo(_owner);
    GetClientRect(_owner, &tool.rect);
    SendMessageW(hwnd(), TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void tooltips::status::settext()
{
    std::wstring wide = to_wide(text);
    TTTOOLINFOW tool = toolinfo(_owner);
    tool.lpszText = wide.data();
    SendMessageW(hwnd(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::wstring tooltips::status::shown() const
{
    return tooltext(hwnd(), _owner);
}

balloontip::balloontip(HWND owner) : window(TOOLTIPS_CLASSW, withcontrols(owner)), _owner(owner)
{
    restyle(WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_BALLOON | TTS_CLOSE, 0);
    TTTOOLINFOW tool = toolinfo(owner);
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.lpszText = const_cast<wchar_t*>(L"");
    if (!SendMessageW(hwnd(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)))
        throw win32::error();
}

void balloontip::show(POINT stem, std::wstring_view text, int width)
{
    SendMessageW(hwnd(), TTM_TRACKPOSITION, 0, MAKELPARAM(stem.x, stem.y));
    SendMessageW(hwnd(), TTM_SETMAXTIPWIDTH, 0, width);
    std::wstring body(text);
    TTTOOLINFOW tool = toolinfo(_owner);
    tool.lpszText = body.data();
    SendMessageW(hwnd(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    tool = toolinfo(_owner);
    SendMessageW(hwnd(), TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

void balloontip::hide()
{
    TTTOOLINFOW tool = toolinfo(_owner);
    SendMessageW(hwnd(), TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

std::wstring balloontip::shown() const
{
    return tooltext(hwnd(), _owner);
}

tooltips::tooltips(HWND owner) : balloontip(owner), _status(owner)
{
    SendMessageW(hwnd(), TTM_SETMAXTIPWIDTH, 0, wrapwidth(owner));
}

void tooltips::show(std::wstring_view text, int seconds, std::wstring_view title, int kind)
{
    hide();
    SendMessageW(_status.hwnd(), TTM_ACTIVATE, FALSE, 0);
    cancelleave(owner());

    // Wine lays a title out as tall as a title icon but measures it without one, which
    // cuts the balloon's last line: a title always has an icon, the program's own for none.
    UINT dots = dpi::of(owner());
    if (kind == 0 && !_titleicon) {
        int side = MulDiv(GetSystemMetrics(SM_CXSMICON), static_cast<int>(dots),
                          static_cast<int>(dpi::system()));
        _titleicon.reset(static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, side, side, 0)));
    }
    WPARAM icon = kind != 0 || !_titleicon ? static_cast<WPARAM>(kind)
                                           : reinterpret_cast<WPARAM>(_titleicon.get());
    std::wstring heading(title);
    SendMessageW(hwnd(), TTM_SETTITLEW, icon, reinterpret_cast<LPARAM>(heading.c_str()));
    // The stem touches the middle of the owner's bottom edge, so that the balloon's window
    // never covers the picture. Without room below, the balloon opens above that point: it
    // then moves up by the owner's height, its stem on the top edge.
    RECT frame;
    GetWindowRect(owner(), &frame);
    POINT stem{(frame.left + frame.right) / 2, frame.bottom};
    // The mascot may have moved to a monitor of another DPI since the last balloon.
    balloontip::show(stem, text, wrapwidth(owner()));
    RECT shown;
    if (GetWindowRect(hwnd(), &shown) && shown.top < frame.bottom)
        SetWindowPos(hwnd(), nullptr, shown.left, shown.top - (frame.bottom - frame.top), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    arm(*this, seconds > 0 ? static_cast<UINT>(seconds) * 1000 : 0);
}

void tooltips::hide()
{
    balloontip::hide();
    disarm(*this);
}

LRESULT tooltips::onnotify(WPARAM wparam, LPARAM lparam)
{
    if (reinterpret_cast<const NMHDR*>(lparam)->code == TTN_POP) _status.track(true);
    return window::onnotify(wparam, lparam);
}

void tooltips::wakeup(window&)
{
    hide();
}
