#include "dialogs/dialog.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "text/win32.h"
#include "window/framework/dpi.h"

INT_PTR dialog::run(UINT resource, HWND owner)
{
    // The dialogs hold up-down controls, whose class exists only once registered.
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&classes);
    INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource), owner,
                                     dialog_proc, reinterpret_cast<LPARAM>(this));
    if (result == -1) throw win32::error();
    return result;
}

void dialog::finish(bool ok)
{
    EndDialog(_hwnd, ok ? 1 : 0);
}

bool dialog::command(WORD id, WORD)
{
    if (id != IDOK && id != IDCANCEL) return false;
    finish(id == IDOK);
    return true;
}

bool dialog::draw_item(WORD, const DRAWITEMSTRUCT&)
{
    return false;
}

bool dialog::other(UINT, WPARAM, LPARAM)
{
    return false;
}

std::string dialog::text(int id) const
{
    std::vector<char> buffer(256);
    for (;;) {
        int length = GetDlgItemTextA(_hwnd, id, buffer.data(), static_cast<int>(buffer.size()));
        // A text that fills the buffer to the last byte may have been cut.
        if (static_cast<std::size_t>(length) + 1 < buffer.size())
            return {buffer.data(), buffer.data() + length};
        buffer.resize(buffer.size() + 256);
    }
}

void dialog::spin(int id, int value, int max)
{
    HWND control = GetDlgItem(_hwnd, id);
    SendMessageW(control, UDM_SETRANGE32, 0, max);
    SendMessageW(control, UDM_SETPOS32, 0, value);
}

void dialog::select(int id, int first, int last)
{
    HWND control = GetDlgItem(_hwnd, id);
    SetFocus(control);
    // A combo box's edit field takes its selection through the combo box.
    wchar_t name[16];
    if (GetClassNameW(control, name, 16) && lstrcmpiW(name, L"ComboBox") == 0)
        SendMessageW(control, CB_SETEDITSEL, 0, MAKELPARAM(first, last));
    else
        SendMessageW(control, EM_SETSEL, first, last);
}

void dialog::balloon(int id, const std::string& message)
{
    if (!_balloon) {
        try {
            _balloon = std::make_unique<balloontip>(_hwnd);
        } catch (const win32::error&) {
            MessageBeep(MB_OK);
            return;
        }
    }
    // Without a width the tip never wraps, and a long message (the Japanese ones have no
    // spaces to break at) runs out of the dialog. The balloon hangs to the right of its
    // stem, so the text gets what is left of the dialog there, less the balloon's margins
    // and close button, but never less than a quarter of the dialog.
    RECT frame{};
    GetWindowRect(_hwnd, &frame);
    RECT rect{};
    GetWindowRect(GetDlgItem(_hwnd, id), &rect);
    POINT stem{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    int room = frame.right - stem.x - dpi::scale(32, dpi::of(_hwnd));
    _balloon->show(stem, to_wide(message),
                   std::max(room, static_cast<int>(frame.right - frame.left) / 4));
    _balloon_visible = true;
    MessageBeep(MB_OK);
}

void dialog::fit_list(int id)
{
    HWND combo = GetDlgItem(_hwnd, id);
    HDC dc = GetDC(combo);
    if (!dc) return;
    HGDIOBJ before =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0)));
    int widest = 0;
    auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        auto length = SendMessageW(combo, CB_GETLBTEXTLEN, i, 0);
        if (length <= 0) continue;
        std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
        length = SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
        SIZE extent{};
        if (length > 0 && GetTextExtentPoint32W(dc, item.data(), static_cast<int>(length), &extent))
            widest = std::max(widest, static_cast<int>(extent.cx));
    }
    SelectObject(dc, before);
    ReleaseDC(combo, dc);
    // Room for the list's frame, the item's margins and a scroll bar when the items do not
    // all fit. A width below the combo box's own leaves the list as wide as the box.
    int margins = 4 * GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXVSCROLL);
    SendMessageW(combo, CB_SETDROPPEDWIDTH, widest + margins, 0);
}

void dialog::fail(int id, const std::string& message, int first, int last)
{
    select(id, first, last);
    balloon(id, message);
    throw abort{};
}

question split_question(const std::string& text)
{
    if (text.empty()) return {};
    std::size_t first = text.find(text.back());
    if (first == text.size() - 1) return {{}, text};
    return {text.substr(0, first), text.substr(first + 1, text.size() - first - 2)};
}

int dialog::ask(const std::string& text)
{
    question q = split_question(text);
    return MessageBoxA(_hwnd, q.message.c_str(), q.caption.c_str(), MB_YESNO | MB_ICONQUESTION);
}

std::string dialog::open_file(UINT filter, bool quote, const std::string& folder)
{
    std::string pairs = load_text(GetModuleHandleW(nullptr), filter);
    if (!pairs.empty()) {
        char separator = pairs.back();
        for (char& c : pairs)
            if (c == separator) c = '\0';
    }
    pairs.push_back('\0');
    // Room for the quotes PathQuoteSpaces adds.
    char path[MAX_PATH + 2] = "";
    OPENFILENAMEA request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = _hwnd;
    request.lpstrFilter = pairs.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = path;
    request.nMaxFile = MAX_PATH;
    request.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    request.Flags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetOpenFileNameA(&request)) return {};
    if (quote) PathQuoteSpacesA(path);
    return path;
}

INT_PTR CALLBACK dialog_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<dialog*>(lparam);
        self->_hwnd = hwnd;
        // A balloon of an earlier run went with that run's window.
        self->_balloon.reset();
        self->_balloon_visible = false;
        SetWindowLongPtrW(hwnd, DWLP_USER, lparam);
        try {
            self->initialize();
            return TRUE;
        } catch (...) {
            return FALSE;
        }
    }
    auto* self = reinterpret_cast<dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self) return FALSE;
    try {
        switch (message) {
        case WM_DRAWITEM:
            return self->draw_item(static_cast<WORD>(wparam),
                                   *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        case WM_COMMAND:
            if (self->_balloon_visible) {
                self->_balloon->hide();
                self->_balloon_visible = false;
            }
            return self->command(LOWORD(wparam), HIWORD(wparam));
        default:
            return self->other(message, wparam, lparam);
        }
    } catch (...) {
        return FALSE;
    }
}
