/*
 * Fills the settings window from the stored preferences and the mailbox names, and carries changes
 * back. Button and list messages arrive in command, which passes them to the mailbox and icon
 * methods. Those run a dialog of their own or ask a question, and then bring the controls in line
 * with the result. The chosen icon set lives in spec between the chooser, the preview and finish;
 * the other preferences stay in their controls until finish reads them.
 */
#include "dialogs/maindlg.h"

#include <algorithm>
#include <vector>

#include "dialogs/icondlg.h"
#include "dialogs/mailboxdlg.h"
#include "dialogs/startup.h"
#include "resources/resource.h"
#include "setting/preferencekeys.h"
#include "setting/repository.h"
#include "text/win32.h"
#include "window/icons/iconlist.h"

namespace {
// An edit field as an unsigned decimal number (0 when empty or too large), kept as the
// signed integer the settings hold.
int number(HWND dialog, int id)
{
    // The success flag is not looked at, because a failed conversion already returns 0: "" and
    // "99999999999" both give 0.
    BOOL ok = FALSE;
    return static_cast<int>(GetDlgItemInt(dialog, id, &ok, FALSE));
}

bool checked(HWND dialog, int id)
{
    return IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}
} // namespace

// Loads the icon for the room on the button: 8 pixels less than its shorter side, so a 72 by 80
// client area asks for 64. It also refreshes _preview_size, which callers use afterwards.
void maindlg::show_preview()
{
    RECT client{};
    GetClientRect(GetDlgItem(hwnd(), IDC_MAIN_ICON), &client);
    iconspec preview(spec, std::min(client.right, client.bottom) - 8);
    _preview_size = preview.size;
    SendDlgItemMessageW(hwnd(), IDC_MAIN_ICON, BM_SETIMAGE, IMAGE_ICON,
                        reinterpret_cast<LPARAM>(preview.icon.get()));
    // The button gets the new icon first; only then does this assignment let go of the previous
    // one, so the button is not left showing a destroyed icon.
    _preview = std::move(preview.icon);
}

void maindlg::initialize()
{
    HWND list = GetDlgItem(hwnd(), IDC_MAIN_MAILBOXES);
    for (const auto& name : setting::mailbox_names())
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // Nothing is selected yet, so this starts Edit and Delete disabled.
    update_buttons();

    auto keys = setting::preferencekeys::read(*setting::preferences());
    spec = keys.icon_set;
    // Has to come before the size field is filled, since _preview_size is the fallback there: with
    // no stored size, a set of 48 pixel icons shows 48 in a disabled field.
    show_preview();
    auto size = keys.icon_pixels();
    bool sized = size.has_value();
    spin(IDC_MAIN_SIZE_SPIN, size.value_or(_preview_size), 256);
    CheckDlgButton(hwnd(), IDC_MAIN_SIZE_SET, sized ? BST_CHECKED : BST_UNCHECKED);
    enable_size(sized);
    spin(IDC_MAIN_TRANSPARENCY_SPIN, keys.icon_transparency, 100);

    spin(IDC_MAIN_BALLOON_TIME_SPIN, keys.balloon_time, 32767);
    spin(IDC_MAIN_BALLOON_LINES_SPIN, keys.balloon_lines, 32767);

    spin(IDC_MAIN_SUMMARY_TIME_SPIN, keys.summary_time, 32767);
    CheckDlgButton(hwnd(), IDC_MAIN_SUMMARY_SHOW, keys.summary_show ? BST_CHECKED : BST_UNCHECKED);
    spin(IDC_MAIN_SUMMARY_TRANSPARENCY_SPIN, keys.summary_transparency, 100);

    spin(IDC_MAIN_DELAY_SPIN, keys.delay, 32767);

    bool linked = !find_startup_link(false).shortcut.empty();
    CheckDlgButton(hwnd(), IDC_MAIN_STARTUP, linked ? BST_CHECKED : BST_UNCHECKED);
}

std::string maindlg::selected_mailbox() const
{
    HWND list = GetDlgItem(hwnd(), IDC_MAIN_MAILBOXES);
    auto index = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (index == LB_ERR) return {};
    // Asked in ANSI, a Unicode list box may answer more than the text's length: room for
    // double-byte characters. Only a text longer than the answer is unreadable.
    auto length = SendMessageA(list, LB_GETTEXTLEN, index, 0);
    if (length == LB_ERR) return {};
    // One more than the length, for the null that LB_GETTEXT writes after the text.
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    auto read = SendMessageA(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    if (read == LB_ERR || read > length) return {};
    return {text.data(), text.data() + read};
}

// Needed after each change the program makes to the list: deleting the selected entry clears the
// selection, and LB_SETCURSEL sends no notification that would lead here.
void maindlg::update_buttons()
{
    bool selected = SendDlgItemMessageW(hwnd(), IDC_MAIN_MAILBOXES, LB_GETCURSEL, 0, 0) != LB_ERR;
    EnableWindow(GetDlgItem(hwnd(), IDC_MAIN_EDIT), selected);
    EnableWindow(GetDlgItem(hwnd(), IDC_MAIN_DELETE), selected);
}

void maindlg::enable_size(bool on)
{
    EnableWindow(GetDlgItem(hwnd(), IDC_MAIN_SIZE), on);
    EnableWindow(GetDlgItem(hwnd(), IDC_MAIN_SIZE_SPIN), on);
}

void maindlg::edit_mailbox(bool edit)
{
    std::string old;
    if (edit) {
        old = selected_mailbox();
        if (old.empty()) return;
    }
    mailboxdlg mailbox(old);
    // With the same name the list is already right, as the mailbox dialog has saved the rest. The
    // comparison is exact, so "home" renamed to "Home" does replace the entry.
    if (mailbox.run(IDD_MAILBOX, hwnd()) != 1 || mailbox.name == old) return;
    HWND list = GetDlgItem(hwnd(), IDC_MAIN_MAILBOXES);
    if (!old.empty())
        SendMessageW(list, LB_DELETESTRING, SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    auto index =
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mailbox.name.c_str()));
    // LB_ADDSTRING returns where the entry landed, so the selection follows it wherever the list
    // puts it.
    SendMessageW(list, LB_SETCURSEL, index, 0);
    update_buttons();
}

void maindlg::delete_mailbox()
{
    // Fetched first, because both the question and the erase need the name and the entry is
    // removed at the end.
    std::string name = selected_mailbox();
    if (name.empty()) return;
    if (ask(format_text(GetModuleHandleW(nullptr), IDS_CONFIRM_DELETE, name.c_str())) != IDYES)
        return;
    setting::current().erase(name);
    HWND list = GetDlgItem(hwnd(), IDC_MAIN_MAILBOXES);
    SendMessageW(list, LB_DELETESTRING, SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    update_buttons();
}

void maindlg::choose_icon()
{
    iconlist sets;
    sets.build();
    icondlg chooser(std::move(sets), spec);
    if (chooser.run(IDD_ICON, hwnd()) != 1) return;
    spec = chooser.spec;
    show_preview();
    // An unchecked size follows the icon set, so the field takes the new set's size. A checked
    // size is the user's own and stays.
    if (!checked(hwnd(), IDC_MAIN_SIZE_SET)) spin(IDC_MAIN_SIZE_SPIN, _preview_size, 256);
}

bool maindlg::command(WORD id, WORD code)
{
    switch (id) {
    case IDC_MAIN_MAILBOXES:
        if (code == LBN_SELCHANGE) update_buttons();
        // Opens the current selection, just as the Edit button does; with none, edit_mailbox
        // returns at once.
        if (code == LBN_DBLCLK) edit_mailbox(true);
        return true;
    case IDC_MAIN_NEW:
        edit_mailbox(false);
        return true;
    case IDC_MAIN_EDIT:
        edit_mailbox(true);
        return true;
    case IDC_MAIN_DELETE:
        delete_mailbox();
        return true;
    case IDC_MAIN_ICON:
        choose_icon();
        return true;
    case IDC_MAIN_SIZE_SET:
        enable_size(checked(hwnd(), IDC_MAIN_SIZE_SET));
        return true;
    default:
        return dialog::command(id, code);
    }
}

void maindlg::finish(bool ok)
{
    if (ok) {
        setting::preferencekeys keys;
        // Left unset when the box is clear, even though the disabled field shows a number; storing
        // that number would pin the size when another set is chosen later.
        if (checked(hwnd(), IDC_MAIN_SIZE_SET)) keys.icon_size = text(IDC_MAIN_SIZE);
        keys.icon_transparency = number(hwnd(), IDC_MAIN_TRANSPARENCY);
        keys.icon_set = spec;
        keys.balloon_time = number(hwnd(), IDC_MAIN_BALLOON_TIME);
        keys.balloon_lines = number(hwnd(), IDC_MAIN_BALLOON_LINES);
        keys.summary_time = number(hwnd(), IDC_MAIN_SUMMARY_TIME);
        keys.summary_show = checked(hwnd(), IDC_MAIN_SUMMARY_SHOW) ? 1 : 0;
        keys.summary_transparency = number(hwnd(), IDC_MAIN_SUMMARY_TRANSPARENCY);
        keys.delay = number(hwnd(), IDC_MAIN_DELAY);
        keys.write(*setting::preferences());
        bool wanted = checked(hwnd(), IDC_MAIN_STARTUP);
        set_startup_link(find_startup_link(wanted), wanted);
    }
    // Comes last, so the preferences and the shortcut are written before the base class finishes
    // the dialog. Cancel goes straight here.
    dialog::finish(ok);
}
