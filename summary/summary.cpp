/*
 * Shows the mails of the given mailboxes in a sortable list view and starts a mailer for the
 * selected row. `fill` inserts columns and rows, sorts them and fits the date column; after that
 * the control drives the code through `onnotify`. Each item carries the key its row has in
 * `_rows`, which sorting leaves in place, so dates and mailboxes are found by key and not by
 * position. `_sort` and `_dpi` are set in the constructor and have to keep matching what the
 * control shows, since the layout saved on destruction depends on them.
 */
#include "summary/summary.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "resources/resource.h"
#include "setting/repository.h"
#include "summary/cell_text.h"
#include "summary/columns.h"
#include "summary/launch.h"
#include "summary/local_time.h"
#include "summary/saved.h"
#include "text/win32.h"
#include "text/win32error.h"
#include "window/framework/dpi.h"

namespace {
constexpr int date_column = 2;
constexpr int mailbox_column = 3;

HWND create_list(HWND parent)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
    });
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, nullptr, WS_CHILD, 0, 0, 1, 1, parent, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!list) throw win32::error();
    return list;
}

int column_count(HWND list)
{
    auto header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    return header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}
} // namespace

summary::summary(HWND parent) : window(create_list(parent))
{
    restyle(LVS_REPORT | LVS_SINGLESEL, 0);
    DWORD extended = LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP;
    SendMessageW(hwnd(), LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
    _sort = listing::read_order(*setting::special("summary"));
    _dpi = dpi::of(parent);
    ShowWindow(hwnd(), SW_SHOW);
}

std::vector<int> summary::insert_columns()
{
    std::vector<std::string> names = load_list(IDS_SUMMARY_COLUMNS);
    RECT client;
    GetClientRect(hwnd(), &client);
    std::vector<int> saved = listing::read_widths(*setting::special("summary"));
    // `save_layout` stores the widths with the scale taken out, so it is put back here, before
    // they are mixed with client pixels.
    for (int& width : saved) width = dpi::scale(width, _dpi);
    std::vector<int> widths =
        listing::column_widths(client.right, saved, static_cast<int>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::wstring name = to_wide(names[i]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = name.data();
        column.cx = widths[i];
        column.iSubItem = static_cast<int>(i);
        SendMessageW(hwnd(), LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    // `fit_dates` needs to know how many columns have a saved width, so as to leave those alone.
    return saved;
}

void summary::fit_dates(std::span<const int> saved)
{
    int count = column_count(hwnd());
    // Three or more saved widths include the date column's, and that choice wins. With two, only
    // the columns from Date on are set anew below.
    if (saved.size() > static_cast<std::size_t>(date_column) || count <= date_column) return;
    // The list measures its header and every date in its own font, at the monitor's DPI.
    SendMessageW(hwnd(), LVM_SETCOLUMNWIDTH, date_column, LVSCW_AUTOSIZE_USEHEADER);
    std::vector<int> fitted(date_column + 1);
    fitted[date_column] =
        static_cast<int>(SendMessageW(hwnd(), LVM_GETCOLUMNWIDTH, date_column, 0));
    RECT client;
    // Read again, as the rows may have brought a vertical scroll bar that narrows the client area
    // since the columns were inserted.
    GetClientRect(hwnd(), &client);
    std::vector<int> widths = listing::column_widths(client.right, saved, count, fitted);
    for (int i = static_cast<int>(saved.size()); i < count; ++i)
        SendMessageW(hwnd(), LVM_SETCOLUMNWIDTH, i, widths[i]);
}

int summary::fill(const std::vector<std::shared_ptr<const mailbox_snapshot>>& boxes)
{
    RECT client;
    // Measured while the list is still empty, so the height is not reduced by a horizontal scroll
    // bar that the columns may bring.
    GetClientRect(hwnd(), &client);
    std::vector<int> saved = insert_columns();
    for (const auto& box : boxes) {
        listing::key key = _rows.add(box->name, box->mails);
        for (const mail& m : box->mails) {
            std::wstring subject = to_wide(m.subject, CP_UTF8);
            std::wstring sender = to_wide(m.sender, CP_UTF8);
            LVITEMW item{};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            // Asks for a place at the end. After a failed insert the key lies past the item count,
            // and the control appends all the same; the position it answers is the one used for
            // the other cells.
            item.iItem = static_cast<int>(key);
            item.pszText = subject.data();
            // The key advances even when the insert fails, because `_rows` counts that mail as
            // well; otherwise later rows would get the date and mailbox of their neighbours.
            item.lParam = static_cast<LPARAM>(key++);
            int at = static_cast<int>(
                SendMessageW(hwnd(), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
            if (at < 0) continue;
            item.mask = LVIF_TEXT;
            item.iItem = at;
            item.iSubItem = 1;
            item.pszText = sender.data();
            SendMessageW(hwnd(), LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            item.pszText = LPSTR_TEXTCALLBACKW;
            for (item.iSubItem = date_column; item.iSubItem <= mailbox_column; ++item.iSubItem)
                SendMessageW(hwnd(), LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
    }
    sort(_sort.column, _sort.direction);
    fit_dates(saved);
    auto rows = static_cast<int>(SendMessageW(hwnd(), LVM_GETITEMCOUNT, 0, 0));
    // The control answers the view height in 16 bits, which a few thousand rows overflow. The
    // window never grows past the desktop, and this many rows are taller than any desktop.
    constexpr int tallest = 500;
    LRESULT view = SendMessageW(hwnd(), LVM_APPROXIMATEVIEWRECT, std::min(rows - 1, tallest),
                                MAKELPARAM(-1, -1));
    // The pixels by which the rows are taller than the client area; negative when there is room to
    // spare.
    return HIWORD(view) - client.bottom;
}

void summary::arrow(int column, int direction)
{
    auto header = reinterpret_cast<HWND>(SendMessageW(hwnd(), LVM_GETHEADER, 0, 0));
    if (!header) return;
    auto mark = [&](int at, int bits) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        // Reading the format first keeps its other bits, such as the alignment. A column number
        // from the settings that does not exist fails here and gets no arrow.
        if (!SendMessageW(header, HDM_GETITEMW, at, reinterpret_cast<LPARAM>(&item))) return;
        item.fmt = (item.fmt & ~(HDF_SORTUP | HDF_SORTDOWN)) | bits;
        SendMessageW(header, HDM_SETITEMW, at, reinterpret_cast<LPARAM>(&item));
    };
    if (column != _sort.column) mark(_sort.column, 0);
    mark(column, direction > 0 ? HDF_SORTUP : HDF_SORTDOWN);
}

void summary::sort(int column, int direction)
{
    arrow(column, direction);
    // Set after `arrow`, which needs the old order to clear its mark, and before the sort message,
    // whose callbacks take the direction from it.
    _sort = {column, direction};
    if (listing::keyed(column)) {
        SendMessageW(hwnd(), LVM_SORTITEMS, reinterpret_cast<WPARAM>(this),
                     reinterpret_cast<LPARAM>(compare_keys));
        return;
    }
    // The texts are read once, by row key, before the sort: item positions handed to a
    // comparison in the middle of a sort do not reliably name the rows they did before it
    // (Wine re-orders its items while it still passes positions).
    cells texts{this, std::vector<std::wstring>(_rows.size())};
    for (int item = 0, n = static_cast<int>(SendMessageW(hwnd(), LVM_GETITEMCOUNT, 0, 0)); item < n;
         ++item)
        if (listing::key key = row_key(item); key < texts.text.size())
            texts.text[key] = cell(item, column);
    // SendMessageW returns after the sort is done, so the callback may use the local `texts`.
    SendMessageW(hwnd(), LVM_SORTITEMS, reinterpret_cast<WPARAM>(&texts),
                 reinterpret_cast<LPARAM>(compare_cells));
}

int CALLBACK summary::compare_keys(LPARAM a, LPARAM b, LPARAM self)
{
    auto list = reinterpret_cast<const summary*>(self);
    return list->_rows.compare(static_cast<listing::key>(a), static_cast<listing::key>(b),
                               list->_sort);
}

int CALLBACK summary::compare_cells(LPARAM a, LPARAM b, LPARAM context)
{
    auto texts = reinterpret_cast<const cells*>(context);
    // Static, because the lambda answers a reference that has to outlive its call.
    static const std::wstring none;
    auto text = [&](LPARAM key) -> const std::wstring& {
        auto at = static_cast<std::size_t>(key);
        return at < texts->text.size() ? texts->text[at] : none;
    };
    return listing::compare_texts(text(a), text(b), texts->list->_sort, listing::locale_compare);
}

std::wstring summary::cell(int item, int column) const
{
    return listing::cell_text([&](wchar_t* buffer, int capacity) {
        LVITEMW text{};
        text.iSubItem = column;
        text.pszText = buffer;
        text.cchTextMax = capacity;
        return static_cast<int>(
            SendMessageW(hwnd(), LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&text)));
    });
}

listing::key summary::row_key(int item) const
{
    LVITEMW row{};
    row.mask = LVIF_PARAM;
    row.iItem = item;
    // `_rows.size()` is one past the last key, so a failed read is handled like any unknown key.
    if (!SendMessageW(hwnd(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&row))) return _rows.size();
    return static_cast<listing::key>(row.lParam);
}

void summary::open_selected()
{
    auto item = static_cast<int>(SendMessageW(hwnd(), LVM_GETNEXTITEM, -1, LVNI_SELECTED));
    if (item < 0) return;
    listing::key key = row_key(item);
    // An unknown key has no mailbox, and its empty name must not be used to look up a section.
    if (!_rows.mailbox(key)) return;
    std::string mailer = listing::read_mailer(*setting::mailbox_section(_rows.name(key)));
    // An empty `mua` value selects the default program. The window closes only if the start
    // succeeded, and the balloon appears only when the default program failed.
    if (mailer.empty() ? !launch_default_mailer() : !launch_command(mailer)) {
        if (mailer.empty()) tell(item, IDS_NO_MAIL_PROGRAM);
        return;
    }
    // Posted rather than sent: this runs inside a notification from the list, which must return
    // before the window is destroyed.
    PostMessageW(GetAncestor(hwnd(), GA_ROOT), WM_CLOSE, 0, 0);
}

void summary::tell(int item, UINT id)
{
    if (!_balloon) {
        try {
            _balloon = std::make_unique<balloontip>(hwnd());
        } catch (const win32::error&) {
            MessageBeep(MB_OK);
            return;
        }
    }
    RECT row{};
    row.left = LVIR_LABEL;
    SendMessageW(hwnd(), LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&row));
    RECT client;
    GetClientRect(hwnd(), &client);
    // The stem points a little into the label, but no further than the middle of a narrow list.
    // With the label at 4 and 96 DPI: x = 28, or 20 in a list 40 wide.
    POINT stem{std::min(row.left + dpi::scale(24, _dpi), client.right / 2),
               (row.top + row.bottom) / 2};
    // The balloon hangs to the right of its stem: the lines wrap in what is left of the list
    // there, less the balloon's margins and close button.
    int width = std::max(static_cast<int>(client.right - stem.x) - dpi::scale(48, _dpi),
                         dpi::scale(200, _dpi));
    ClientToScreen(hwnd(), &stem);
    _balloon->show(stem, to_wide(load_text(GetModuleHandleW(nullptr), id)), width);
    MessageBeep(MB_OK);
}

LRESULT summary::dispatch(UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MOUSEWHEEL:
        // The message still goes on to the control, so the click or key that dismisses the balloon
        // also acts on the list.
        if (_balloon) _balloon->hide();
        break;
    }
    return window::dispatch(message, wparam, lparam);
}

void summary::select_first()
{
    LVITEMW state{};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(hwnd(), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
}

void summary::rescale(UINT dpi)
{
    // 0 would shrink the columns to nothing and leave a divisor of 0 for the next change.
    if (dpi == 0 || dpi == _dpi) return;
    for (int i = 0, n = column_count(hwnd()); i < n; ++i) {
        auto width = static_cast<int>(SendMessageW(hwnd(), LVM_GETCOLUMNWIDTH, i, 0));
        // From 96 to 144 DPI a column of 100 becomes 150. `_dpi` is updated last, because widths
        // and font are both scaled from it.
        SendMessageW(hwnd(), LVM_SETCOLUMNWIDTH, i,
                     MulDiv(width, static_cast<int>(dpi), static_cast<int>(_dpi)));
    }
    // The control keeps the font it was given for the old scale; without one it uses the
    // system's, which is that of the system's DPI.
    LOGFONTW face{};
    auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd(), WM_GETFONT, 0, 0));
    if (!font || !GetObjectW(font, sizeof face, &face))
        SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof face, &face, 0);
    face.lfHeight = MulDiv(face.lfHeight, static_cast<int>(dpi), static_cast<int>(_dpi));
    if (HFONT scaled_font = CreateFontIndirectW(&face)) {
        // The control has to hold the new font before `_font` drops the previous one, which it was
        // still drawing with.
        SendMessageW(hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(scaled_font), TRUE);
        _font.reset(scaled_font);
    }
    _dpi = dpi;
}

void summary::save_layout()
{
    std::vector<int> widths;
    for (int i = 0, n = column_count(hwnd()); i < n; ++i)
        widths.push_back(
            dpi::unscale(static_cast<int>(SendMessageW(hwnd(), LVM_GETCOLUMNWIDTH, i, 0)), _dpi));
    try {
        listing::save_layout(*setting::special("summary"), _sort, widths);
    } catch (...) {
        // The window closes all the same; a settings file that cannot be written only costs
        // the layout.
    }
}

void summary::ondestroy()
{
    save_layout();
}

LRESULT summary::onnotify(WPARAM wparam, LPARAM lparam)
{
    auto header = reinterpret_cast<const NMHDR*>(lparam);
    if (header->hwndFrom != hwnd()) return window::onnotify(wparam, lparam);
    switch (header->code) {
    case LVN_GETDISPINFOW: {
        auto& item = reinterpret_cast<NMLVDISPINFOW*>(lparam)->item;
        if (!(item.mask & LVIF_TEXT) ||
            (item.iSubItem != date_column && item.iSubItem != mailbox_column))
            break;
        listing::key key = row_key(item.iItem);
        if (item.iSubItem == date_column) {
            std::int64_t date = _rows.date(key);
            _text = date == -1 ? std::wstring() : to_wide(local_time_text(date));
        } else {
            _text = to_wide(_rows.name(key));
        }
        // The control reads the text after this handler has returned, so it lives in `_text`, a
        // member, until the next request replaces it.
        item.pszText = _text.data();
        return 0;
    }
    case LVN_COLUMNCLICK: {
        // With {2, 1} a click on column 2 gives {2, -1}, and a click on column 0 gives {0, 1}.
        listing::order next = _sort.clicked(reinterpret_cast<const NMLISTVIEW*>(lparam)->iSubItem);
        sort(next.column, next.direction);
        return 0;
    }
    case NM_DBLCLK:
    case NM_RETURN:
        open_selected();
        return 0;
    case LVN_KEYDOWN:
        if (reinterpret_cast<const NMLVKEYDOWN*>(lparam)->wVKey == VK_ESCAPE)
            PostMessageW(GetAncestor(hwnd(), GA_ROOT), WM_CLOSE, 0, 0);
        return 0;
    }
    return window::onnotify(wparam, lparam);
}
