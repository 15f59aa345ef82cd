/*
 * Fills the server dialog from the decoded parts of a mailbox URI and gathers them again on OK.
 * The selection index of the protocol list is used directly as the index into schemes, so the list
 * must keep the table's order. A protocol change goes through choose, while finish edits a copy of
 * the parts and calls the base dialog last.
 */
#include "dialogs/uridlg.h"

#include <commctrl.h>

#include <iterator>
#include <string_view>

#include "mailbox/protocol/scheme.h"
#include "resources/resource.h"

namespace {
constexpr int scheme_count = static_cast<int>(std::size(schemes));

// POP3 can count only the messages it has not seen before ("#recent").
bool counts_recent(const scheme& s)
{
    return s.speaks == scheme::protocol::pop3;
}
} // namespace

void uridlg::choose(int item)
{
    spin(IDC_SERVER_PORT_SPIN, static_cast<int>(schemes[item].port), 65535);
    // The check mark stays while the box is disabled, for a change back to POP3.
    EnableWindow(GetDlgItem(hwnd(), IDC_SERVER_RECENT), counts_recent(schemes[item]));
}

void uridlg::initialize()
{
    HWND list = GetDlgItem(hwnd(), IDC_SERVER_PROTOCOL);
    for (const scheme& s : schemes)
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.name));
    // A scheme that matches no table name leaves entry 0 selected; the comparison is
    // case-sensitive, so "IMAP+SSL" ends here too.
    int item = 0;
    for (int i = 0; i < scheme_count; ++i)
        if (parts.scheme == schemes[i].name) item = i;
    SendMessageW(list, CB_SETCURSEL, item, 0);
    // Puts the default port in the field, so it has to run before an explicit port from the URI is
    // written.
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
            if (item >= 0 && item < scheme_count) choose(static_cast<int>(item));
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
        // Tested after each digit, so value is at most 4294967295 before the next multiplication
        // and cannot overflow 64 bits.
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
        if (item >= 0 && item < scheme_count) {
            const scheme& s = schemes[item];
            edited.scheme = s.name;
            // Compared as numbers, so "0993" is dropped for imap+ssl just like "993"; an empty or
            // unreadable port gives 0 and stays as typed.
            if (port_number(edited.port) == s.port) edited.port.clear();
            bool recent =
                counts_recent(s) && IsDlgButtonChecked(hwnd(), IDC_SERVER_RECENT) == BST_CHECKED;
            edited.fragment = recent ? "recent" : "";
        }
        parts = std::move(edited);
    }
    dialog::finish(ok);
}
