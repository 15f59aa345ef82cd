// The main window: the icon window with its context menu, its place on the desktop and
// the balloon that gathers the fetch results of the last few seconds.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "mailbox/engine/snapshot.h"
#include "text/win32handle.h"
#include "window/notify/balloontext.h"
#include "window/notify/iconwindow.h"
#include "window/notify/statusqueue.h"

class mascotwindow : public iconwindow {
public:
    // Takes the icon set, size, transparency, balloon settings, place and mode from the
    // settings. Throws win32::error when menu 1 is missing.
    mascotwindow();
    ~mascotwindow() override;

    LRESULT dispatch(UINT message, WPARAM wparam, LPARAM lparam) override;
    void ondestroy() override;
    void ondpichanged(UINT dpi, const RECT& suggested) override;
    void wakeup(window& source) override;

    // Shows the statuses of `statuses` as they come, until the window is destroyed. The queue
    // must outlive the window.
    void listen(statusqueue& statuses);
    // One status of the engine: the balloon lines of the reporting mailboxes, the tip, the
    // animation.
    void show(const fetch_status& status);
    // Takes the balloon lines of a fetch result from the reporting mailboxes.
    void collect(const std::vector<std::shared_ptr<const mailbox_snapshot>>& boxes);
    void showstatus(bool done, std::int64_t recent, std::size_t unseen);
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

    statusqueue* _statuses = nullptr;
    win32::menu _menu;
    // The mascot's size in pixels at 96 DPI, as the settings give it.
    int _size = 0;
    int _balloontime = 0;
    int _subjects = 0;
    std::vector<balloonentry> _entries;
    DWORD _last;
};
