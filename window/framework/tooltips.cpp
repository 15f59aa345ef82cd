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
    // The buffer starts zero-filled, so a tool without text yields an empty string, and wcslen
    // below cuts off the unused rest.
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

bool overlap(const RECT& a, const RECT& b)
{
    RECT common;
    return IntersectRect(&common, &a, &b) != FALSE;
}
} // namespace

tooltips::status::status(HWND owner, HWND balloon)
    : window(TOOLTIPS_CLASSW, withcontrols(owner)), _owner(owner), _balloon(balloon)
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
    // Answering true keeps the place given here instead of the one under the pointer.
    if (reinterpret_cast<const NMHDR*>(lparam)->code == TTN_SHOW) return keepclear();
    return window::onnotify(wparam, lparam);
}

bool tooltips::status::keepclear()
{
    RECT balloon, mascot;
    if (!IsWindowVisible(_balloon) || !GetWindowRect(_balloon, &balloon) ||
        !GetWindowRect(_owner, &mascot))
        return false;
    TTTOOLINFOW tool = toolinfo(_owner);
    auto bubble = static_cast<DWORD>(
        SendMessageW(hwnd(), TTM_GETBUBBLESIZE, 0, reinterpret_cast<LPARAM>(&tool)));
    long width = LOWORD(bubble), height = HIWORD(bubble);
    POINT cursor{};
    GetCursorPos(&cursor);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& area = monitor.rcWork;
    // Over or under the balloon, the pointer's side first, centred on the pointer or beside
    // the mascot; never under the pointer, which would take the tip down at once.
    bool above = cursor.y < balloon.top;
    const long tops[] = {above ? balloon.top - height : balloon.bottom,
                         above ? balloon.bottom : balloon.top - height};
    const long lefts[] = {cursor.x - width / 2, mascot.left - width, mascot.right};
    for (long top : tops) {
        for (long left : lefts) {
            RECT place{left, top, left + width, top + height}, inside;
            if (IntersectRect(&inside, &place, &area) && EqualRect(&inside, &place) &&
                !overlap(place, balloon) && !PtInRect(&place, cursor)) {
                SetWindowPos(hwnd(), nullptr, left, top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                return true;
            }
        }
    }
    return false;
}

void tooltips::status::pop()
{
    SendMessageW(hwnd(), TTM_POP, 0, 0);
}

void tooltips::status::cover()
{
    TTTOOLINFOW tool = toolinfo(_owner);
    GetClientRect(_owner, &tool.rect);
    SendMessageW(hwnd(), TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void tooltips::status::settext()
{
    // The copy has to outlive the SendMessageW call, which reads the text through the pointer.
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
    // A tracked tool ignores hovering and appears only on TTM_TRACKACTIVATE, at exactly the given
    // coordinates.
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.lpszText = const_cast<wchar_t*>(L"");
    if (!SendMessageW(hwnd(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)))
        throw win32::error();
}

void balloontip::show(POINT stem, std::wstring_view text, int width)
{
    // Position, width and text are set before activation, so the balloon comes up in its final
    // place and shape.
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

tooltips::tooltips(HWND owner) : balloontip(owner), _status(owner, hwnd())
{
    SendMessageW(hwnd(), TTM_SETMAXTIPWIDTH, 0, wrapwidth(owner));
}

void tooltips::show(std::wstring_view text, int seconds, std::wstring_view title, int kind)
{
    hide();
    // A status tooltip up now would stand over the new balloon.
    _status.pop();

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

// The timeout of show() ends here, on an already disarmed timer.
void tooltips::wakeup(window&)
{
    hide();
}
