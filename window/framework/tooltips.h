// The two tooltip windows of the icon window: the balloon (a tracking balloon that points
// into the mascot) and the status tooltip that shows the status text while the mouse
// rests on the mascot. The status tooltip keeps quiet while a balloon is up.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "window/framework/window.h"

class tooltips : public window, public window::timer {
public:
    class status : public window {
    public:
        explicit status(HWND owner);
        LRESULT onnotify(WPARAM wparam, LPARAM lparam) override;
        // Hovered: asks for the owner's mouse-leave message. Not hovered: re-arms the
        // tooltip, which the system keeps silent after a balloon, unless it is showing.
        void track(bool hovered);
        // Makes the tool cover the owner's client area as it is now.
        void cover();
        // Shows `text` as the tool's text.
        void settext();
        // The text the tool shows now.
        std::wstring shown() const;

        // The status text, in the ANSI code page.
        std::string text;

    private:
        HWND _owner;
    };

    explicit tooltips(HWND owner);

    // kind: 0 none, 1 information, 2 warning, 3 error. Seconds 0 keep it up until
    // something else hides it.
    void show(std::wstring_view text, int seconds, std::wstring_view title, int kind);
    void hide();
    LRESULT onnotify(WPARAM wparam, LPARAM lparam) override;
    void wakeup(window& source) override;

    status& tip() noexcept { return _status; }
    // The balloon's text.
    std::wstring shown() const;

private:
    HWND _owner;
    status _status;
};
