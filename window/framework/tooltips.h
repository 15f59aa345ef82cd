// Tooltip windows. A `balloontip` is a tracking balloon owned by a window, shown with its
// stem at a point of the screen until it is hidden. `tooltips` are the two tooltip windows
// of the icon window: the balloon (a balloontip with a title, pointing into the mascot) and
// the status tooltip that shows the status text while the mouse rests on the mascot. The
// status tooltip keeps quiet while a balloon is up.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "text/win32handle.h"
#include "window/framework/window.h"

class balloontip : public window {
public:
    // A hidden balloon with a close button, owned by `owner` and destroyed with it.
    // Throws win32::error.
    explicit balloontip(HWND owner);

    // Shows `text` with the stem at `stem` (screen coordinates), the lines wrapping at
    // `width` pixels.
    void show(POINT stem, std::wstring_view text, int width);
    void hide();
    // The balloon's text, shown or not.
    std::wstring shown() const;

protected:
    HWND owner() const noexcept { return _owner; }

private:
    HWND _owner;
};

class tooltips : public balloontip, public window::timer {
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

private:
    status _status;
    // The title icon of a balloon of no kind.
    win32::icon _titleicon;
};
