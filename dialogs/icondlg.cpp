/*
 * Fills an owner-drawn list box with one cell for each icon set, selects the one whose spec
 * matches the current setting, and stores the chosen spec on OK. List indexes are indexes into
 * sets, so the order of sets must not change while the dialog is open.
 */
#include "dialogs/icondlg.h"

#include "resources/resource.h"
#include "text/win32.h"
#include "window/framework/dpi.h"

namespace {
// Each icon sits in a cell this wide, and rows are at least this high, at 96 DPI.
constexpr int cell_at_96 = 66;
} // namespace

void icondlg::initialize()
{
    HWND list = GetDlgItem(hwnd(), IDC_ICON_LIST);
    RECT client{};
    GetClientRect(list, &client);
    int height = client.bottom - client.top;
    int cell = dpi::scale(cell_at_96, dpi::of(hwnd()));
    int rows = height / cell;
    // A height of 197 with 66-pixel cells gives two rows of 98; below two cells the single row
    // takes the whole height, which also avoids dividing by zero.
    SendMessageW(list, LB_SETITEMHEIGHT, 0, rows < 2 ? height : height / rows);
    SendMessageW(list, LB_SETCOLUMNWIDTH, cell, 0);
    SendMessageW(list, LB_SETCOUNT, sets.size(), 0);
    for (std::size_t i = 0; i < sets.size(); ++i)
        if (sets[i].spec == spec) SendMessageW(list, LB_SETCURSEL, i, 0);
}

bool icondlg::draw_item(WORD, const DRAWITEMSTRUCT& item)
{
    // An empty list can ask for item -1, which has no set to draw.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= sets.size()) return true;
    const iconspec& set = sets[item.itemID];
    HBRUSH brush = GetSysColorBrush(item.itemState & ODS_SELECTED ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    FillRect(item.hDC, &item.rcItem, brush);
    int left = (item.rcItem.left + item.rcItem.right - set.size) >> 1;
    int top = (item.rcItem.top + item.rcItem.bottom - set.size) >> 1;
    DrawIconEx(item.hDC, left, top, set.icon.get(), set.size, set.size, 0, brush, DI_NORMAL);
    return true;
}

bool icondlg::command(WORD id, WORD code)
{
    if (id == IDC_ICON_LIST) {
        if (code != LBN_DBLCLK) return false;
        finish(true);
        return true;
    }
    return dialog::command(id, code);
}

void icondlg::finish(bool ok)
{
    if (ok) {
        // Without a selection this is LB_ERR, a negative value; fail then throws and spec keeps
        // its old text.
        auto chosen = SendDlgItemMessageW(hwnd(), IDC_ICON_LIST, LB_GETCURSEL, 0, 0);
        if (chosen < 0 || static_cast<std::size_t>(chosen) >= sets.size())
            fail(IDC_ICON_LIST, load_text(GetModuleHandleW(nullptr), IDS_REQUIRED));
        spec = sets[chosen].spec;
    }
    dialog::finish(ok);
}
