// The main window: the icon window with its context menu, its place on the desktop and
// the balloon that gathers the fetch results of the last few seconds.
#pragma once

#include <windows.h>

#include <vector>

#include "mailbox/engine/model.h"
#include "text/win32handle.h"
#include "window/notify/balloontext.h"
#include "window/notify/iconwindow.h"

// The message that another copy of the program broadcasts to end the running one, as
// an installer does before it replaces or removes the program's files.
constexpr wchar_t close_request[] = L"nurvo:close";

class mascotwindow : public iconwindow {
public:
    // Takes the icon set, size, transparency, balloon settings, place and mode from the
    // settings. Throws win32::error when menu 1 is missing.
    mascotwindow();
    ~mascotwindow() override;

    LRESULT dispatch(UINT message, WPARAM wparam, LPARAM lparam) override;
    void ondestroy() override;
    void wakeup(window& source) override;

    // Takes the balloon lines of a fetch result from the reporting mailboxes, a
    // null-terminated array valid only during the call.
    void collect(model::mbox* const* boxes);
    void showstatus(bool done, int recent, int unseen);
    // Writes "position" and "tray" of "(mascot)"; failures are ignored.
    void saveposition() noexcept;

private:
    // Tests reach the internals through this peer.
    friend struct mascotwindow_test_peer;

    // How long a balloon shows, in seconds: the setting, 10 when it is 0.
    int balloonseconds() const;
    // How long entries gather, in milliseconds: as long as a balloon shows.
    DWORD gathering() const;
    void expire(DWORD now);
    void save(bool tray) noexcept;
    void place(long left, long top, long width, long height);

    win32::menu _menu;
    // The mascot's size in pixels at 96 DPI, as the settings give it.
    int _size = 0;
    int _balloontime = 0;
    int _subjects = 0;
    std::vector<balloonentry> _entries;
    DWORD _last;
};
