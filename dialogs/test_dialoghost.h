// Runs a dialog modally on a thread of its own, as the settings thread does, while the
// test drives it with messages to its controls and reads the controls back.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/dialog.h"

namespace testhost {
inline std::string class_of(HWND window)
{
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

inline std::string text_of(HWND window)
{
    int length = GetWindowTextLengthA(window);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(window, text.data(), length + 1)));
    return text;
}

// Waits (generously: CI machines are slow) until the condition holds.
inline bool wait_for(const std::function<bool()>& condition)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The top-level windows of a thread with the given class and owner, by default only the
// visible ones.
inline std::vector<HWND> windows_of(DWORD thread, const char* classname, HWND owner,
                                    bool visible = true)
{
    struct search {
        const char* classname;
        HWND owner;
        bool visible;
        std::vector<HWND> found;
    } s{classname, owner, visible, {}};
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<search*>(param);
            if ((!s.visible || IsWindowVisible(window)) && class_of(window) == s.classname &&
                GetWindow(window, GW_OWNER) == s.owner)
                s.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

class host {
public:
    host(dialog& dialog, UINT resource)
    {
        std::promise<DWORD> started;
        auto thread_id = started.get_future();
        _result = std::async(std::launch::async, [&dialog, resource, &started] {
            started.set_value(GetCurrentThreadId());
            return dialog.run(resource, nullptr);
        });
        _thread = thread_id.get();
        wait_for([this] {
            auto found = windows_of(_thread, "#32770", nullptr);
            if (!found.empty()) hwnd = found.front();
            return hwnd != nullptr;
        });
        if (!hwnd) ADD_FAILURE() << "the dialog did not appear";
    }
    host(const host&) = delete;
    host& operator=(const host&) = delete;
    ~host()
    {
        if (!ended()) PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
        if (_result.valid()) _result.wait();
    }

    HWND item(int id) const { return GetDlgItem(hwnd, id); }
    void set_text(int id, const std::string& text)
    {
        SendMessageA(item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    std::string text(int id) const { return text_of(item(id)); }
    // A click as the control reports it: the handler has run when this returns.
    void click(int id)
    {
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)item(id));
    }
    // For buttons that open a nested modal window: returns at once.
    void post_click(int id)
    {
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)item(id));
    }
    void check(int id, bool on)
    {
        SendMessageW(item(id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        click(id);
    }
    bool checked(int id) const { return SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    // Selects a list item the way the user does, with the notification.
    void choose(int id, int index)
    {
        SendMessageW(item(id), CB_SETCURSEL, index, 0);
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)item(id));
    }
    int selection(int id) const
    {
        return static_cast<int>(SendMessageW(item(id), CB_GETCURSEL, 0, 0));
    }
    std::vector<std::string> list(int id) const
    {
        std::vector<std::string> items;
        int count = static_cast<int>(SendMessageW(item(id), CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            std::string text(
                static_cast<std::size_t>(SendMessageA(item(id), CB_GETLBTEXTLEN, i, 0)) + 1, '\0');
            text.resize(static_cast<std::size_t>(
                SendMessageA(item(id), CB_GETLBTEXT, i, (LPARAM)text.data())));
            items.push_back(text);
        }
        return items;
    }

    // The selection of an edit field or of a combo box's edit field.
    std::pair<int, int> selected(int id) const
    {
        DWORD first = 0, last = 0;
        bool combo = class_of(item(id)) == "ComboBox";
        if (combo) {
            LRESULT both = SendMessageW(item(id), CB_GETEDITSEL, 0, 0);
            return {LOWORD(both), HIWORD(both)};
        }
        SendMessageW(item(id), EM_GETSEL, (WPARAM)&first, (LPARAM)&last);
        return {static_cast<int>(first), static_cast<int>(last)};
    }
    // The message of the input balloon, shown or not; empty before the first. Whether it
    // shows is for the dialog's own thread to note: any focus change hides it.
    std::wstring balloon() const
    {
        for (HWND tip : windows_of(_thread, TOOLTIPS_CLASSA, hwnd, false)) {
            wchar_t buffer[256] = L"";
            TTTOOLINFOW tool{};
            tool.cbSize = offsetof(TTTOOLINFOW, lpReserved);
            tool.hwnd = hwnd;
            tool.lpszText = buffer;
            SendMessageW(tip, TTM_GETTEXTW, 256, (LPARAM)&tool);
            return buffer;
        }
        return {};
    }
    // A window the dialog opened over itself (a message box, a nested dialog).
    HWND nested(const char* classname = "#32770") const
    {
        HWND found = nullptr;
        wait_for([&] {
            auto all = windows_of(_thread, classname, hwnd);
            if (!all.empty()) found = all.front();
            return found != nullptr;
        });
        return found;
    }
    DWORD thread() const { return _thread; }

    // Still on screen: EndDialog hides the window before the modal loop returns.
    bool open() const { return IsWindowVisible(hwnd) != FALSE; }
    bool ended() const
    {
        return _result.valid() &&
               _result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    // The dialog's result once it has ended; -2 when it stays open.
    INT_PTR result()
    {
        if (!wait_for([this] { return ended(); })) return -2;
        return _result.get();
    }

    HWND hwnd = nullptr;

private:
    std::future<INT_PTR> _result;
    DWORD _thread = 0;
};
} // namespace testhost
