// The summary window: a small topmost tool window around the summary list that closes
// itself after the display time and remembers where it was.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "mailbox/engine/snapshot.h"
#include "summary/summary.h"
#include "window/framework/window.h"

class summarywindow : public appwindow {
public:
    class _autoclose;

    // Who opens the window. The user (the menu, a click on the tray icon, a double click on
    // the mascot) gets it activated, with the keyboard on the list; opened by itself on new
    // mail it leaves the focus where it is.
    enum class opener { user, new_mail };

    // Creates, fills, places and shows the window for `boxes`, in their order; none gives an
    // empty list. Throws win32::error.
    explicit summarywindow(const std::vector<std::shared_ptr<const mailbox_snapshot>>& boxes,
                           opener who = opener::user);
    // Closing a still open window here saves its placement and layout like any close does.
    ~summarywindow() override;

    LRESULT dispatch(UINT message, WPARAM wparam, LPARAM lparam) override;
    void ondestroy() override;
    void onsize(int width, int height) override;
    void onminmax(MINMAXINFO* limits) override;
    void ontopmost(bool topmost) override;
    void ondpichanged(UINT dpi, const RECT& suggested) override;

    // Writes "(summary)" "window" when the window was moved or resized since it opened.
    void save_placement();

    class _autoclose : public window::timer {
    public:
        // Closes the window unless the pointer rests on it or it is the active window.
        void wakeup(window& source) override;
        // Arms for the display time; a display time of 0 or less never closes the window.
        void start(window& target);

        int display = 3;
    };

private:
    // Tests reach the internals through this peer.
    friend struct summarywindow_test_peer;

    summary _list;
    bool _moved = false;
    _autoclose _timer;
    // The alpha while the window is inactive; 255 when it is not layered.
    int _opacity = 255;
};
