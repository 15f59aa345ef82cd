// Whether anybody can see the program's pictures: the session is unlocked and the console
// display is on. The icon window stops its animation while nobody can, which saves the
// process and the window server a wake-up per frame.
#pragma once

#include <windows.h>

class presence {
public:
    // Asks for the session and console display notifications of `target`, which must
    // outlive this object. Either request may fail (an old system, a session service that
    // is not running): the state then never changes from watched.
    explicit presence(HWND target);
    presence(const presence&) = delete;
    presence& operator=(const presence&) = delete;
    ~presence();

    // Takes WM_WTSSESSION_CHANGE and the display state of WM_POWERBROADCAST; true when
    // `watched` changed. Other messages change nothing.
    bool update(UINT message, WPARAM wparam, LPARAM lparam);
    bool watched() const noexcept { return !_locked && !_dark; }

private:
    // The state first: the system may tell the display state while it registers.
    bool _locked = false;
    bool _dark = false;
    HWND _target;
    bool _session;
    HPOWERNOTIFY _display;
};
