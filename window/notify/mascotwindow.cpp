#include "window/notify/mascotwindow.h"

#include <shellapi.h>

#include <algorithm>
#include <climits>
#include <string>

#include "resources/commands.h"
#include "resources/resource.h"
#include "setting/mascotkeys.h"
#include "setting/preferencekeys.h"
#include "text/win32.h"
#include "window/framework/dpi.h"
#include "window/icons/iconsetting.h"
#include "window/notify/failurereason.h"
#include "window/notify/mascotplace.h"

namespace {
// The width subject lines are cut to, in pixels at 96 DPI.
constexpr int subject_width = 300;

// The caller owns the returned popup. It is detached from the bar first, because DestroyMenu also
// destroys the submenus still attached.
HMENU contextmenu()
{
    HMENU bar = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    if (!bar) throw win32::error();
    HMENU popup = GetSubMenu(bar, 0);
    if (!popup || !RemoveMenu(bar, 0, MF_BYPOSITION)) {
        // The error is taken before DestroyMenu can overwrite it. GetSubMenu sets no last error,
        // so a missing popup gets a fixed code.
        win32::error failure(popup ? GetLastError() : ERROR_RESOURCE_TYPE_NOT_FOUND);
        DestroyMenu(bar);
        throw failure;
    }
    DestroyMenu(bar);
    return popup;
}

// Cuts subject lines to the balloon's width in the status-bar font, both at the DPI of
// the monitor the balloon shows on.
class measure {
public:
    // If the metrics or the font can't be had, _previous stays null and the text is measured in
    // the font the DC starts with.
    explicit measure(UINT dots)
        : _dc(CreateCompatibleDC(nullptr)), _width(dpi::scale(subject_width, dots))
    {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
            // The system's metrics are at the system DPI, not at the monitor's.
            LOGFONTW& font = metrics.lfStatusFont;
            // A height of -12 at a system DPI of 96 becomes -18 for a monitor at 144.
            font.lfHeight =
                MulDiv(font.lfHeight, static_cast<int>(dots), static_cast<int>(dpi::system()));
            _font.reset(CreateFontIndirectW(&font));
        }
        if (_dc && _font) _previous = SelectObject(_dc.get(), _font.get());
    }
    measure(const measure&) = delete;
    measure& operator=(const measure&) = delete;
    ~measure()
    {
        // The font must leave the DC before it is deleted, and _font, declared after _dc, is
        // destroyed first.
        if (_previous) SelectObject(_dc.get(), _previous);
    }

    std::wstring fit(std::wstring line) const
    {
        if (width(line) <= _width) return line;
        // The dots count towards the width: with 300 pixels and dots 9 wide, 291 remain for the
        // text.
        long room = std::max(0L, _width - width(L"..."));
        int fits = 0;
        SIZE extent;
        GetTextExtentExPointW(_dc.get(), line.c_str(), static_cast<int>(line.size()), room, &fits,
                              nullptr, &extent);
        // Never split a surrogate pair.
        if (fits > 0 && IS_HIGH_SURROGATE(line[fits - 1])) --fits;
        // When not even one character fits, or the measuring call fails and leaves fits at 0, the
        // result is the dots alone.
        line.resize(std::max(fits, 0));
        return line + L"...";
    }

private:
    long width(std::wstring_view text) const
    {
        SIZE extent{};
        GetTextExtentPoint32W(_dc.get(), text.data(), static_cast<int>(text.size()), &extent);
        return extent.cx;
    }

    win32::dc _dc;
    long _width;
    win32::font _font;
    HGDIOBJ _previous = nullptr;
};
// A count for the "%d" of the status texts; no mailbox holds more than that.
int counted(std::uint64_t count)
{
    return static_cast<int>(std::min<std::uint64_t>(count, INT_MAX));
}

// The line under a fetch error that says why, in the interface language; the server's
// own words (UTF-8 at best) follow a refused login, and a message no reason fits is
// shown as it is.
std::wstring reasonline(HINSTANCE module, const failurereason& reason)
{
    std::wstring detail = to_wide(reason.detail, CP_UTF8);
    if (reason.id == 0) return detail;
    std::wstring line = to_wide(load_text(module, reason.id));
    if (reason.id == IDS_REASON_REFUSED_BY) line += L" " + detail;
    return line;
}
} // namespace

mascotwindow::mascotwindow()
    : iconwindow(loadiconsetting(), WS_EX_LAYERED | WS_EX_TOOLWINDOW), _menu(contextmenu()),
      _last(GetTickCount())
{
    auto preferences = setting::preferencekeys::read(*setting::preferences());
    int size = preferences.icon_pixels().value_or(_icon.iconsize());
    int transparency = preferences.icon_transparency;
    // The system's icon size is at the system DPI; the setting is at 96 DPI.
    if (size == 0) size = MulDiv(GetSystemMetrics(SM_CXICON), dpi::standard, dpi::system());
    _size = size;
    transparency = std::clamp(transparency, 0, 100);
    _balloontime = preferences.balloon_time;
    _subjects = preferences.balloon_lines;
    // Until the first fetch reports, and with no mailbox at all, the counts are nothing yet;
    // an empty tip would never show.
    _tooltips.tip().text = format_text(GetModuleHandleW(nullptr), IDS_STATUS, 0, 0);

    RECT desktop;
    GetWindowRect(GetDesktopWindow(), &desktop);
    HMONITOR primary = MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTOPRIMARY);
    int left = desktop.right - dpi::scale(size, dpi::of(primary)), top = desktop.top;
    int width = desktop.right - desktop.left, height = desktop.bottom - desktop.top;
    auto mascot = setting::mascotkeys::read(*setting::special("mascot"));

    place(mascot.left.value_or(left), mascot.top.value_or(top), mascot.width.value_or(width),
          mascot.height.value_or(height));
    SetLayeredWindowAttributes(hwnd(), RGB(255, 0, 255),
                               static_cast<BYTE>(255 - transparency * 255 / 100),
                               LWA_COLORKEY | LWA_ALPHA);
    appwindow::topmost(mascot.topmost != 0);
    settray(mascot.tray != 0);
}

mascotwindow::~mascotwindow()
{
    if (hwnd()) saveposition();
}

// width and height are those of the monitor the place was saved on, not of the window.
void mascotwindow::place(long left, long top, long width, long height)
{
    RECT square{left, top, left + _size, top + _size};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // The monitor is looked up with the unscaled square, since the DPI to scale by is known only
    // once the monitor is.
    HMONITOR nearest = MonitorFromRect(&square, MONITOR_DEFAULTTONEAREST);
    GetMonitorInfoW(nearest, &monitor);
    const RECT& m = monitor.rcMonitor;
    int size = dpi::scale(_size, dpi::of(nearest));
    rectangle spot =
        placemascot({left, top, width, height}, {m.left, m.top, m.right, m.bottom}, size);
    SetWindowPos(hwnd(), nullptr, spot.left, spot.top, size, size, SWP_NOZORDER | SWP_NOACTIVATE);
    _tooltips.tip().cover();
}

void mascotwindow::saveposition() noexcept
{
    save(traymode() || trayawaited());
}

// Called from the destructor too, so nothing may escape: on a failure the save is given up
// silently. The monitor's size is stored with the corner so that place() can scale it at the next
// start.
void mascotwindow::save(bool tray) noexcept
{
    try {
        RECT frame;
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (!GetWindowRect(hwnd(), &frame) ||
            !GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTONEAREST), &monitor))
            return;
        const RECT& m = monitor.rcMonitor;
        // Read from the window itself, so the saved value is the state in force now.
        bool topmost = (GetWindowLongPtrW(hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        setting::mascotkeys mascot;
        mascot.left = static_cast<int>(frame.left);
        mascot.top = static_cast<int>(frame.top);
        mascot.width = static_cast<int>(m.right - m.left);
        mascot.height = static_cast<int>(m.bottom - m.top);
        mascot.topmost = topmost ? 1 : 0;
        mascot.tray = tray ? 1 : 0;
        mascot.write(*setting::special("mascot"));
    } catch (...) {
    }
}

int mascotwindow::balloonseconds() const
{
    // A time of 0 suppresses the new-mail lines in collect, but fetch errors still produce text,
    // and their balloon needs a duration.
    return _balloontime ? _balloontime : 10;
}

DWORD mascotwindow::gathering() const
{
    return static_cast<DWORD>(balloonseconds()) * 1000;
}

void mascotwindow::expire(DWORD now)
{
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512
    // ms.
    if (now - _last > gathering()) _entries.clear();
}

void mascotwindow::listen(statusqueue& statuses)
{
    _statuses = &statuses;
    statuses.target(hwnd());
}

void mascotwindow::show(const fetch_status& status)
{
    if (status.done) collect(status.reporting);
    showstatus(status.done, status.recent, status.unseen);
}

void mascotwindow::collect(const std::vector<std::shared_ptr<const mailbox_snapshot>>& boxes)
{
    DWORD now = GetTickCount();
    expire(now);
    _last = now;
    measure text(dpi::of(hwnd()));
    HINSTANCE module = GetModuleHandleW(nullptr);
    for (const auto& reported : boxes) {
        const mailbox_snapshot& box = *reported;
        int recent = box.recent;
        std::wstring lines;
        if (recent > 0 && _balloontime != 0) {
            lines = to_wide(format_text(module, IDS_STATUS, recent, counted(box.mails.size())) +
                            " @ " + box.name);
            lines += L'\n';
            subjectrange chosen = subjects(box.mails.size(), recent, _subjects);
            for (std::size_t i = chosen.first; i < chosen.first + chosen.count; ++i) {
                std::wstring subject = to_wide(box.mails[i].subject, CP_UTF8);
                lines += text.fit(L"- " + subjectline(subject));
                lines += L'\n';
            }
        } else if (recent < 0) {
            lines = to_wide(load_text(module, IDS_FETCH_ERROR) + " @ " + box.name);
            lines += L'\n';
            std::wstring why = reasonline(module, classify(box.failure));
            if (!why.empty()) lines += text.fit(std::move(why)) + L'\n';
        }
        // Snapshots of one mailbox share its name, which the settings keep unique.
        merge(_entries, {box.name, recent > 0, std::move(lines)});
    }
}

void mascotwindow::showstatus(bool done, std::int64_t recent, std::size_t unseen)
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    auto& status = _tooltips.tip();
    status.text = done ? format_text(module, IDS_STATUS, counted(std::max<std::int64_t>(recent, 0)),
                                     counted(unseen))
                       : load_text(module, IDS_FETCHING);
    _tooltips.hide();
    refreshtip();
    if (!done) {
        animate(fetching);
        return;
    }
    balloontext joined = join(_entries);
    if (!joined.text.empty()) {
        std::string title = load_text(module, joined.news ? IDS_GOT_MAIL : IDS_FETCH_FAILED);
        balloon(joined.text, balloonseconds(), to_wide(title),
                joined.news ? NIIF_INFO : NIIF_ERROR);
    }
    animate(unseen ? iconwindow::unseen : nomail);
}

void mascotwindow::ondpichanged(UINT dpi, const RECT& suggested)
{
    // The size follows the monitor, the place is the system's.
    int size = dpi::scale(_size, dpi);
    SetWindowPos(hwnd(), nullptr, suggested.left, suggested.top, size, size,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    _tooltips.tip().cover();
}

void mascotwindow::wakeup(window& source)
{
    iconwindow::wakeup(source);
    // Lets old entries go without waiting for another fetch. _last is not renewed here, so the
    // time still runs from the last collect.
    if (!_entries.empty()) expire(GetTickCount());
}

void mascotwindow::ondestroy()
{
    // What is still queued goes with the queue.
    if (_statuses) _statuses->target(nullptr);
    // The window is hidden by now, so its visibility no longer tells the mode.
    bool tray = intray() || trayawaited();
    notifyicon(false);
    save(tray);
    PostQuitMessage(0);
}

LRESULT mascotwindow::dispatch(UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_ENDSESSION:
        if (wparam) {
            saveposition();
            oncommand(CMD_LOGOFF);
        }
        break;
    case WM_POWERBROADCAST:
        if (wparam == PBT_APMSUSPEND) oncommand(CMD_SUSPEND);
        // A resume the user started comes twice, automatic first; the command takes both.
        if (wparam == PBT_APMRESUMEAUTOMATIC || wparam == PBT_APMRESUMESUSPEND)
            oncommand(CMD_RESUME);
        break;
    case WM_CONTEXTMENU: {
        LPARAM position = lparam;
        // From the keyboard both coordinates are -1, whatever the upper bits of lparam.
        if (static_cast<short>(LOWORD(lparam)) == -1 && static_cast<short>(HIWORD(lparam)) == -1 &&
            !traymode()) {
            RECT client;
            GetClientRect(hwnd(), &client);
            POINT centre{client.right / 2, client.bottom / 2};
            ClientToScreen(hwnd(), &centre);
            position = MAKELPARAM(centre.x, centre.y);
        }
        popup(_menu.get(), position);
        return 0;
    }
    case WM_LBUTTONDOWN:
        if (!traymode()) {
            ReleaseCapture();
            PostMessageW(hwnd(), WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
            break;
        }
        [[fallthrough]];
    case WM_LBUTTONDBLCLK: {
        updatemenu(_menu.get());
        UINT id = GetMenuDefaultItem(_menu.get(), FALSE, GMDI_GOINTOPOPUPS);
        if (id != static_cast<UINT>(-1)) PostMessageW(hwnd(), WM_COMMAND, MAKEWPARAM(0, id), 0);
        return 0;
    }
    case statusqueue::message:
        if (_statuses)
            for (const auto& status : _statuses->take()) show(*status);
        return 0;
    }
    return iconwindow::dispatch(message, wparam, lparam);
}
