// Windows as objects. A `window` subclasses its native window and receives its messages
// through virtual operations; `appwindow` is the base of the program's top-level windows.
// A window object is used only on the thread that made its native window, mostly the main
// thread; other threads reach windows only through posted messages.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "text/win32error.h"
#include "text/win32handle.h"

class window {
public:
    class command;
    class timer;

    // One entry of the command table; ids are unique within a table.
    struct entry {
        int id;
        std::shared_ptr<command> cmd;
    };

    // Creates a native window of `classname` (no title, style 0, default position and
    // size) owned by `parent` and subclasses it. Throws win32::error.
    window(const wchar_t* classname, HWND parent);
    // Subclasses a native window created elsewhere, for example a child control.
    explicit window(HWND native);
    window(const window&) = delete;
    window& operator=(const window&) = delete;

    // The native window; null once it has been destroyed.
    HWND hwnd() const noexcept { return _hwnd; }

    virtual LRESULT dispatch(UINT message, WPARAM wparam, LPARAM lparam);
    virtual void ondestroy() {}
    virtual void onsize(int /*width*/, int /*height*/) {}
    virtual LRESULT onnotify(WPARAM wparam, LPARAM lparam);
    // Runs the command registered under `id` unless its state disables or hides it.
    virtual void oncommand(int id);
    // Shows `menu` at `position` (x in the low 16 bits, y in the high 16 bits, both
    // signed) and posts the chosen item as a command message; false when none was chosen.
    virtual bool popup(HMENU menu, LPARAM position);
    // Unsubclasses the native window and destroys it unless it is a child window.
    virtual ~window();

    // Replaces the command of an existing id in its place, or appends a new entry.
    void addcommand(int id, std::shared_ptr<command> cmd);
    // Gives every item of `menu` a picture place that this window draws, and every item
    // that has a registered command the command's icon (loaded once) and state bits. The
    // icons belong to this window object and last as long. An item whose command is hidden
    // is taken out of the menu, and put back in its place once the command shows it again;
    // the menu must outlive this window.
    void updatemenu(HMENU menu);

    // Replaces the style except the child and visible bits; a non-zero `exstyle`
    // replaces the extended style.
    void restyle(DWORD style, DWORD exstyle);
    // Whether the mouse cursor is over this window or one of its children.
    bool hovered() const;

protected:
    // The window procedure that was in place before subclassing.
    LRESULT classproc(UINT message, WPARAM wparam, LPARAM lparam);

private:
    // Tests reach the internals through this peer.
    friend struct window_test_peer;

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void subclass();
    void unsubclass() noexcept;
    // Draws the picture of a menu item that `updatemenu` prepared.
    void drawmenu(const DRAWITEMSTRUCT& item) const;
    // Takes the item at `position` out of `menu` and keeps it for the next updatemenu.
    void hold(HMENU menu, int position);

    HWND _hwnd = nullptr;
    WNDPROC _classproc = nullptr;
    std::vector<entry> _commands;
    // The icon of each menu item id that has one, made for a monitor of `dots` DPI.
    struct menupicture {
        UINT id;
        UINT dots;
        win32::icon icon;
    };
    std::vector<menupicture> _menuicons;
    // The items updatemenu took out, in the order it did so (from the bottom up), with
    // the places they had.
    struct held {
        HMENU menu;
        int position;
        MENUITEMINFOW item;
        std::wstring text;
    };
    std::vector<held> _held;
};

// An action a menu item, a click or a posted message can trigger, registered on a window
// under an id. Command messages are WM_COMMAND with the id in the high 16 bits of
// wparam, 0 in the low 16 bits and lparam 0.
class window::command {
public:
    // Menu state bits returned by `state`.
    static constexpr UINT disabled = MFS_DISABLED; // 3: grayed, and never executed
    static constexpr UINT checked = MFS_CHECKED;
    static constexpr UINT highlighted = MFS_HILITE;
    // No menu state: the item is left out of the menu, and never executed. Menus have no
    // hidden items, so updatemenu takes it out.
    static constexpr UINT hidden = 0x80000000u;

    // `icon`: 0 none; n > 0 icon resource n of the program; -n icon resource n of the
    // system's shell32.dll.
    explicit command(int icon = 0) noexcept : _icon(icon) {}
    command(const command&) = delete;
    command& operator=(const command&) = delete;
    virtual ~command() = default;

    virtual void execute(window& source) = 0;
    virtual UINT state(window& source);

    int icon() const noexcept { return _icon; }

private:
    int _icon;
};

// A one-shot timer, usually a base of the object that owns it; the system timer is
// identified by this object's address on the window it was armed on.
class window::timer {
public:
    timer() = default;
    timer(const timer&) = delete;
    timer& operator=(const timer&) = delete;
    // Stops a still armed system timer, which would otherwise call a dead object.
    virtual ~timer();

    // Runs on the main thread when the timer has expired; it is disarmed already and
    // may arm itself again.
    virtual void wakeup(window& source) = 0;

    // Arms (or re-arms) for `ms` milliseconds from now; 0 disarms. Throws win32::error.
    void arm(window& target, UINT ms);
    void disarm(window& target) noexcept;

private:
    // Tests reach the internals through this peer.
    friend struct timer_test_peer;

    static void CALLBACK procedure(HWND native, UINT message, UINT_PTR id, DWORD now);
    // What a firing of the system timer does at tick count `now`. The system may fire
    // early: then the timer re-arms for the rest of its duration and does not wake up.
    void elapse(HWND native, DWORD now);

    // 0 while disarmed.
    UINT _duration = 0;
    // Tick count (GetTickCount) when the timer was armed.
    DWORD _start = 0;
    HWND _target = nullptr;
};

class appwindow : public window {
public:
    // A top-level window of the registered class "appwindow". Throws win32::error.
    appwindow();

    LRESULT dispatch(UINT message, WPARAM wparam, LPARAM lparam) override;
    // Hands a notification back to the control that sent it.
    LRESULT onnotify(WPARAM wparam, LPARAM lparam) override;
    virtual void onpaint(HDC /*dc*/) {}
    virtual void onerase(HDC /*dc*/) {}
    virtual void onminmax(MINMAXINFO* /*limits*/) {}
    virtual void ontopmost(bool /*topmost*/) {}
    // Moved to a monitor of `dpi`: takes the rectangle the system suggests for it.
    virtual void ondpichanged(UINT dpi, const RECT& suggested);

    // Enters or leaves the topmost band without moving, sizing or activating.
    void topmost(bool flag);
};
