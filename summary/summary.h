// The summary list: a list control in report view with one row per unseen message of every
// mailbox. Subjects and senders are copied into the control as UTF-16; dates and mailbox
// names are answered on demand from the row key each row keeps as its item parameter.
#pragma once

#include <windows.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mailbox/engine/snapshot.h"
#include "summary/order.h"
#include "summary/rows.h"
#include "text/win32handle.h"
#include "window/framework/tooltips.h"
#include "window/framework/window.h"

class summary : public window {
public:
    // Creates the list (1 x 1 pixels) as a child of `parent`, reads the saved sort and shows
    // it. Throws win32::error when the control cannot be created.
    explicit summary(HWND parent);
    ~summary() override = default;

    // Inserts the columns and a row for each mail of `boxes`, then applies the current sort.
    // Answers how many pixels taller the list would have to be to show every row; zero or
    // less when it is tall enough.
    int fill(const std::vector<std::shared_ptr<const mailbox_snapshot>>& boxes);
    // Re-sorts the rows and moves the header's sort arrow to `column`.
    void sort(int column, int direction);
    // Launches the mailer of the selected row's mailbox, or the default mail program when it
    // has none; a launch the shell accepted closes the summary window. When neither can be
    // started a balloon on the row says so.
    void open_selected();
    // Writes "columns" and "sort" to "(summary)", each only when its text changed.
    void save_layout();
    // Selects the first row and gives it the keyboard's caret, for the arrows and Enter.
    void select_first();

    // The DPI the columns are sized for; saved widths are at 96 DPI and converted on use.
    UINT dpi() const noexcept { return _dpi; }
    // The monitor's DPI changed: the columns and the text grow or shrink with it.
    void rescale(UINT dpi);

    LRESULT dispatch(UINT message, WPARAM wparam, LPARAM lparam) override;
    void ondestroy() override;
    LRESULT onnotify(WPARAM wparam, LPARAM lparam) override;

private:
    // Points a balloon with the string `id` at the row.
    void tell(int item, UINT id);
    // Inserts the columns at their saved or default widths; answers the saved ones.
    std::vector<int> insert_columns();
    // Widens the date column, unless its width was saved, to its widest text, and shares the
    // rest of the list's width among the other columns without a saved width.
    void fit_dates(std::span<const int> saved);
    void arrow(int column, int direction);
    listing::key row_key(int item) const;
    std::wstring cell(int item, int column) const;
    static int CALLBACK compare_keys(LPARAM a, LPARAM b, LPARAM self);
    static int CALLBACK compare_cells(LPARAM a, LPARAM b, LPARAM context);

    // One column's texts by row key, for the duration of a sort.
    struct cells {
        const summary* list;
        std::vector<std::wstring> text;
    };

    UINT _dpi = 96;
    // The list's font once the DPI changed; the control only borrows it.
    win32::font _font;
    listing::rows _rows;
    listing::order _sort;
    // The last text handed out on demand; it must outlive the notification, because the
    // control copies it only after the handler has returned.
    std::wstring _text;
    // Made at the first balloon; the next key or click in the list takes it down.
    std::unique_ptr<balloontip> _balloon;
};
