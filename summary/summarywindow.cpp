/*
 * Places, shows and runs the window around the list. The constructor fills the list between two
 * moves, because sharing out the columns needs the window's width and the final height needs the
 * rows. Later moves and sizes set `_moved`, while the constructor's own do not count, and
 * save_placement writes only when the flag is set; closing, destruction and the end of the session
 * all arrive there.
 */
#include "summary/summarywindow.h"

#include <commctrl.h>

#include "resources/resource.h"
#include "setting/repository.h"
#include "summary/placement.h"
#include "summary/saved.h"
#include "text/win32.h"
#include "window/framework/dpi.h"

namespace {
rectangle to_rectangle(const RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

rectangle monitor_of(const rectangle& r)
{
    RECT area{static_cast<LONG>(r.left), static_cast<LONG>(r.top), static_cast<LONG>(r.right),
              static_cast<LONG>(r.bottom)};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // MONITOR_DEFAULTTONEAREST finds a monitor even for a rectangle outside all of them. If the
    // query fails, the rectangle stands for its own monitor.
    if (!GetMonitorInfoW(MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST), &info)) return r;
    return to_rectangle(info.rcMonitor);
}

void move(HWND hwnd, const rectangle& r)
{
    MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}
} // namespace

void summarywindow::_autoclose::start(window& target)
{
    // Tested before the cast: a negative number of seconds would turn into a huge unsigned delay.
    if (display > 0) arm(target, static_cast<UINT>(display) * 1000);
}

// Each wakeup that finds the window in use grants a full display time again. The close is posted
// rather than sent, so the window is not destroyed inside its own timer handler.
void summarywindow::_autoclose::wakeup(window& source)
{
    // Someone working in the window by keyboard keeps it as surely as the pointer does.
    if (source.hovered() || GetForegroundWindow() == source.hwnd())
        start(source);
    else
        PostMessageW(source.hwnd(), WM_CLOSE, 0, 0);
}

summarywindow::summarywindow(const std::vector<std::shared_ptr<const mailbox_snapshot>>& boxes,
                             opener who)
    : _list(hwnd())
{
    listing::preferences preferences = listing::read_preferences(*setting::preferences());
    _timer.display = preferences.display;
    _timer.start(*this);

    _opacity = listing::inactive_opacity(preferences.percent);
    constexpr DWORD style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
    if (_opacity < 255) {
        restyle(style, WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE | WS_EX_LAYERED);
        // A layered window stays invisible until its attributes have been set once.
        SetLayeredWindowAttributes(hwnd(), 0, static_cast<BYTE>(_opacity), LWA_ALPHA);
    } else {
        restyle(style, WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE);
    }
    SetWindowTextW(hwnd(),
                   to_wide(load_text(GetModuleHandleW(nullptr), IDS_SUMMARY_TITLE)).c_str());

    RECT screen;
    GetWindowRect(GetDesktopWindow(), &screen);
    rectangle desktop = to_rectangle(screen);
    auto saved = listing::at_dpi(listing::read_window(*setting::special("summary")),
                                 static_cast<int>(_list.dpi()));
    rectangle placed = listing::opening(desktop, saved, monitor_of);
    // The list is created at 1 x 1 pixels; this move gives it its width through onsize before fill
    // divides that width among the columns.
    move(hwnd(), placed);
    move(hwnd(), listing::grown(placed, _list.fill(boxes), desktop));
    _list.select_first();

    topmost(true);
    if (who == opener::user) {
        ShowWindow(hwnd(), SW_SHOWNORMAL);
        SetForegroundWindow(hwnd());
        SetFocus(_list.hwnd());
    } else {
        ShowWindow(hwnd(), SW_SHOWNOACTIVATE);
    }
    // The moves above raised the flag through WM_MOVE and onsize.
    _moved = false;
}

// Done in the body, while `_list` exists and ondestroy still resolves to this class; both end
// before the base destructor runs.
summarywindow::~summarywindow()
{
    // Through the window's own destruction, so that the list saves its layout as well.
    if (hwnd()) DestroyWindow(hwnd());
}

LRESULT summarywindow::dispatch(UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_MOVE:
        _moved = true;
        break;
    case WM_ENDSESSION:
        // FALSE means the log-off was called off; after TRUE the process may end without
        // WM_DESTROY.
        if (wparam) save_placement();
        break;
    case WM_CONTEXTMENU:
        return 0;
    case WM_NCACTIVATE:
        if (_opacity < 255)
            SetLayeredWindowAttributes(
                hwnd(), 0, LOWORD(wparam) ? 255 : static_cast<BYTE>(_opacity), LWA_ALPHA);
        break;
    case WM_NCMOUSEMOVE:
        _timer.start(*this);
        break;
    case WM_SETFOCUS:
        // Activated by a click on the caption, the keyboard still belongs to the list.
        SetFocus(_list.hwnd());
        return 0;
    }
    return appwindow::dispatch(message, wparam, lparam);
}

void summarywindow::ondpichanged(UINT dpi, const RECT& suggested)
{
    // First, so that a resize by the base class already meets the new DPI in onminmax.
    _list.rescale(dpi);
    appwindow::ondpichanged(dpi, suggested);
}

void summarywindow::ondestroy()
{
    save_placement();
}

void summarywindow::onsize(int width, int height)
{
    RECT current;
    GetWindowRect(_list.hwnd(), &current);
    // A size that only repeats the current one must not hide an earlier move.
    if (current.right - current.left != width || current.bottom - current.top != height)
        _moved = true;
    MoveWindow(_list.hwnd(), 0, 0, width, height, TRUE);
}

void summarywindow::onminmax(MINMAXINFO* limits)
{
    limits->ptMinTrackSize = {dpi::scale(200, _list.dpi()), dpi::scale(80, _list.dpi())};
}

void summarywindow::ontopmost(bool topmost)
{
    // The tip is a top-level window of its own and does not follow the frame's topmost state.
    auto tip = reinterpret_cast<HWND>(SendMessageW(_list.hwnd(), LVM_GETTOOLTIPS, 0, 0));
    if (!tip) return;
    bool tip_topmost = (GetWindowLongPtrW(tip, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    if (tip_topmost != topmost)
        SetWindowPos(tip, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void summarywindow::save_placement()
{
    if (!_moved || !hwnd()) return;
    RECT r;
    if (!GetWindowRect(hwnd(), &r)) return;
    try {
        listing::save_window(*setting::special("summary"),
                             listing::at_96(to_rectangle(r), static_cast<int>(_list.dpi())));
    } catch (...) {
        // As with the layout: losing the placement must not keep the window from closing.
    }
}
