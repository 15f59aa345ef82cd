// The program's face: one top-level window that shows the mail state either as an icon
// in the notification area (tray mode, window hidden) or as a picture on the desktop
// (mascot mode, window visible). It animates the icon set, shows the status tip and
// balloons, and turns clicks on the tray icon into the messages of a click on itself.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string_view>

#include "window/framework/tooltips.h"
#include "window/framework/window.h"
#include "window/icons/mascoticon.h"
#include "window/notify/presence.h"

class iconwindow : public appwindow, public window::timer {
public:
    // The tray icon's callback message.
    static constexpr UINT traymessage = WM_USER;
    // Animation sequences of an icon set.
    enum { fetching = 0, unseen = 1, nomail = 2 };

    // `exstyle`: the extended style of the popup window.
    iconwindow(mascoticon icon, DWORD exstyle);
    ~iconwindow() override;

    LRESULT dispatch(UINT message, WPARAM wparam, LPARAM lparam) override;
    void ondestroy() override;
    bool popup(HMENU menu, LPARAM position) override;
    void onpaint(HDC dc) override;
    void ontopmost(bool topmost) override;
    void wakeup(window& source) override;

    // Switches to tray mode (true) or mascot mode; stays as it was when the notification
    // area refuses the icon. A shell that is still starting is asked again once a second
    // until it takes the icon or the mode is switched back.
    void settray(bool tray);
    // Adds (true) or deletes the tray icon; false when adding failed.
    bool notifyicon(bool add);
    void refreshicon();
    void refreshtip();
    void animate(int sequence);
    // Stops the animation on the frame it shows (true) or runs it on from there; the
    // window rests by itself while the session is locked or the display is off.
    void rest(bool resting);
    // kind: 0 none, 1 information, 2 warning, 3 error.
    void balloon(std::wstring_view text, int seconds, std::wstring_view title, int kind);

    bool traymode() const { return !IsWindowVisible(hwnd()); }
    // Whether the notification area holds the icon. Unlike `traymode` it stays right
    // while the window is being destroyed, which hides the window first.
    bool intray() const noexcept { return _intray; }
    // Whether tray mode waits for a shell that is still starting.
    bool trayawaited() const noexcept { return _awaiting; }

protected:
    mascoticon _icon;
    tooltips _tooltips;
    UINT _taskbarcreated;

private:
    // Tests reach the internals through this peer.
    friend struct iconwindow_test_peer;

    // Asks the shell for tray mode again while it is starting.
    class retry : public window::timer {
    public:
        explicit retry(iconwindow& owner) : _owner(owner) {}
        void wakeup(window&) override { _owner.settray(true); }

    private:
        iconwindow& _owner;
    };

    void showframe(int size);
    // Arms the timer for a frame of `duration` milliseconds unless the window rests.
    void next(int duration);

    // Every call to the notification area goes through here; tests stand in for a shell.
    decltype(&Shell_NotifyIconW) _shell = Shell_NotifyIconW;
    retry _retry{*this};
    bool _awaiting = false;
    bool _intray = false;
    presence _presence;
    bool _resting = false;
};
