#include "dialogs/uridlg.h"

#include <commctrl.h>

#include <string_view>

#include "resources/resource.h"

const std::array<uridlg::protocol, 4> uridlg::protocols{{
    {"imap", 143, false},
    {"imap+ssl", 993, false},
    {"pop", 110, true},
    {"pop+ssl", 995, true},
}};

void uridlg::choose(int item)
{
    spin(IDC_SERVER_PORT_SPIN, static_cast<int>(protocols[item].port), 65535);
    // The check mark stays while the box is disabled, for a change back to POP3.
    EnableWindow(GetDlgItem(hwnd(), IDC_SERVER_RECENT), protocols[item].recent);
}

void uridlg::initialize()
{
    HWND list = GetDlgItem(hwnd(), IDC_SERVER_PROTOCOL);
    for (const auto& p : protocols)
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.scheme));
    int item = 0;
    for (int i = 0; i < static_cast<int>(protocols.size()); ++i)
        if (parts.scheme == protocols[i].scheme) item = i;
    SendMessageW(list, CB_SETCURSEL, item, 0);
    choose(item);
    SetDlgItemTextA(hwnd(), IDC_SERVER_USER, parts.user.c_str());
    SetDlgItemTextA(hwnd(), IDC_SERVER_HOST, parts.host.c_str());
    if (!parts.port.empty()) SetDlgItemTextA(hwnd(), IDC_SERVER_PORT, parts.port.c_str());
    SetDlgItemTextA(hwnd(), IDC_SERVER_PATH, parts.path.c_str());
    CheckDlgButton(hwnd(), IDC_SERVER_RECENT,
                   parts.fragment == "recent" ? BST_CHECKED : BST_UNCHECKED);
}

bool uridlg::command(WORD id, WORD code)
{
    if (id == IDC_SERVER_PROTOCOL) {
        if (code == CBN_SELCHANGE) {
            auto item = SendDlgItemMessageW(hwnd(), IDC_SERVER_PROTOCOL, CB_GETCURSEL, 0, 0);
            if (item >= 0 && item < static_cast<LRESULT>(protocols.size()))
                choose(static_cast<int>(item));
        }
        return true;
    }
    return dialog::command(id, code);
}

namespace {
// The port field as an unsigned decimal number: 0 when empty, not a number or too large.
unsigned port_number(std::string_view text)
{
    unsigned long long value = 0;
    if (text.empty()) return 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 0xFFFFFFFFull) return 0;
    }
    return static_cast<unsigned>(value);
}
} // namespace

void uridlg::finish(bool ok)
{
    if (ok) {
        uri::parts edited = parts;
        edited.user = text(IDC_SERVER_USER);
        edited.host = text(IDC_SERVER_HOST);
        edited.port = text(IDC_SERVER_PORT);
        edited.path = text(IDC_SERVER_PATH);
        auto item = SendDlgItemMessageW(hwnd(), IDC_SERVER_PROTOCOL, CB_GETCURSEL, 0, 0);
        if (item >= 0 && item < static_cast<LRESULT>(protocols.size())) {
            const protocol& p = protocols[item];
            edited.scheme = p.scheme;
            if (port_number(edited.port) == p.port) edited.port.clear();
            bool recent = p.recent && IsDlgButtonChecked(hwnd(), IDC_SERVER_RECENT) == BST_CHECKED;
            edited.fragment = recent ? "recent" : "";
        }
        parts = std::move(edited);
    }
    dialog::finish(ok);
}
