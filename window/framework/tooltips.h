// Tooltip windows. A `balloontip` is a tracking balloon owned by a window, shown with its
// stem at a point of the screen until it is hidden. `tooltips` are the two tooltip windows
// of the icon window: the balloon (a balloontip with a title, pointing into the mascot) and
// the status tooltip that shows the status text whenever the mouse rests on the mascot. While
// a balloon is up the status tooltip shows beside it, never over it.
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
        // `balloon`: the balloon window it keeps clear of.
        status(HWND owner, HWND balloon);
        LRESULT onnotify(WPARAM wparam, LPARAM lparam) override;
        // Takes the tooltip down if it shows; the next hover brings it back.
        void pop();
        // Makes the tool cover the owner's client area as it is now.
        void cover();
        // Shows `text` as the tool's text.
        void settext();
        // The text the tool shows now.
        std::wstring shown() const;

        // The status text, in the ANSI code page.
        std::string text;

    private:
        // Moves the tooltip, about to show, off a balloon that is up; false when none is.
        bool keepclear();

        HWND _owner;
        HWND _balloon;
    };

    explicit tooltips(HWND owner);

    // kind: 0 none, 1 information, 2 warning, 3 error. Seconds 0 keep it up until
    // something else hides it.
    void show(std::wstring_view text, int seconds, std::wstring_view title, int kind);
    void hide();
    void wakeup(window& source) override;

    status& tip() noexcept { return _status; }

private:
    status _status;
    // The title icon of a balloon of no kind.
    win32::icon _titleicon;
};
