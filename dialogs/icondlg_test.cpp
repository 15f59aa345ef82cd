/*
 * Checks the icon dialog in a hosted window: how the rows divide the list's height, which set OK
 * answers, how cells are painted and how they scale with the DPI. The sets are built from spec
 * strings that share one stock icon, so only the specs tell them apart. The tests move the
 * selection and read the layout by sending list box messages straight to the control.
 */
#include <gtest/gtest.h>

#include "dialogs/icondlg.h"
#include "dialogs/test_dialoghost.h"
#include "resources/resource.h"

#include <cstdlib>

namespace {
// LoadIconA returns a shared icon here, which must not be destroyed; each set therefore gets a
// copy that its win32::icon can own.
iconlist make_sets(std::initializer_list<const char*> specs)
{
    iconlist list;
    for (const char* spec : specs)
        list.emplace_back(spec, 32, win32::icon(CopyIcon(LoadIconA(nullptr, IDI_APPLICATION))));
    return list;
}

// Gives the list a client area of the wanted height before the dialog lays out its rows.
class sized : public icondlg {
public:
    sized(int height) : icondlg(make_sets({"", "2", "3,x.dll"}), ""), _height(height) {}
    void initialize() override
    {
        HWND list = GetDlgItem(hwnd(), IDC_ICON_LIST);
        RECT outer, inner;
        GetWindowRect(list, &outer);
        GetClientRect(list, &inner);
        // The frame is what the window's height has beyond its client area. Adding it back makes
        // the client area exactly the wanted height, and the resize must come before
        // icondlg::initialize, which measures the list.
        int frame = (outer.bottom - outer.top) - inner.bottom;
        SetWindowPos(list, nullptr, 0, 0, outer.right - outer.left, _height + frame,
                     SWP_NOMOVE | SWP_NOZORDER);
        icondlg::initialize();
    }

private:
    int _height;
};

LRESULT list_message(testhost::host& h, UINT message, WPARAM wparam = 0)
{
    return SendMessageW(h.item(IDC_ICON_LIST), message, wparam, 0);
}
} // namespace

TEST(icondlg, rows_fill_the_list_height_evenly)
{
    // Whole cells of 66 are counted first and the height is then shared out, rounding down: 131
    // holds one row of 131, 197 two of 98, and 300 four of 75.
    struct row {
        int height, item;
    } rows[] = {{60, 60}, {131, 131}, {132, 66}, {197, 98}, {198, 66}, {300, 75}};
    for (const auto& r : rows) {
        sized d(r.height);
        testhost::host h(d, IDD_ICON);
        RECT client;
        GetClientRect(h.item(IDC_ICON_LIST), &client);
        ASSERT_EQ(client.bottom, r.height);
        EXPECT_EQ(list_message(h, LB_GETITEMHEIGHT), r.item) << r.height;
        RECT item;
        SendMessageW(h.item(IDC_ICON_LIST), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(item.right - item.left, 66) << r.height;
    }
}

TEST(icondlg, ok_answers_the_selected_set_and_refuses_none)
{
    // The spec "9" matches no set, so the dialog opens without a selection; OK is refused until an
    // icon is picked.
    struct row {
        const char* current;
        int selected;     // as the dialog opens
        int click;        // -1: none
        const char* spec; // nullptr: refused
    } rows[] = {
        {"2", 1, -1, "2"},
        {"3,x.dll", 2, 0, ""},
        {"9", -1, -1, nullptr},
        {"9", -1, 2, "3,x.dll"},
    };
    for (const auto& r : rows) {
        icondlg d(make_sets({"", "2", "3,x.dll"}), r.current);
        testhost::host h(d, IDD_ICON);
        EXPECT_EQ(list_message(h, LB_GETCOUNT), 3);
        EXPECT_EQ(list_message(h, LB_GETCURSEL), r.selected) << r.current;
        if (r.click >= 0) list_message(h, LB_SETCURSEL, r.click);
        h.click(IDOK);
        if (r.spec) {
            EXPECT_EQ(h.result(), 1);
            EXPECT_EQ(d.spec, r.spec);
        } else {
            EXPECT_TRUE(h.open());
            EXPECT_EQ(h.balloon(), L"This item is required.");
        }
    }
}

TEST(icondlg, an_empty_list_is_refused_and_cancel_keeps_the_spec)
{
    icondlg d(iconlist{}, "2");
    testhost::host h(d, IDD_ICON);
    h.click(IDOK);
    EXPECT_TRUE(h.open());
    EXPECT_EQ(h.balloon(), L"This item is required.");
    // Forces a repaint while there are no sets, so a request to draw must not index into them.
    InvalidateRect(h.item(IDC_ICON_LIST), nullptr, TRUE);
    UpdateWindow(h.item(IDC_ICON_LIST));
    h.click(IDCANCEL);
    EXPECT_EQ(h.result(), 0);
    EXPECT_EQ(d.spec, "2");
}

TEST(icondlg, a_double_click_chooses_the_icon)
{
    icondlg d(make_sets({"", "2", "3,x.dll"}), "");
    testhost::host h(d, IDD_ICON);
    list_message(h, LB_SETCURSEL, 2);
    // The selected cell is painted in the highlight colour, the others in the window's.
    HWND list = h.item(IDC_ICON_LIST);
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // One pixel inside the cell's corner is background: the 32-pixel icon is centred in a cell at
    // least 66 wide, which leaves 17 pixels or more beside it.
    auto corner = [&](int index) {
        RECT item;
        SendMessageW(list, LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item));
        HDC dc = GetDC(list);
        COLORREF colour = GetPixel(dc, item.left + 1, item.top + 1);
        ReleaseDC(list, dc);
        return colour;
    };
    EXPECT_EQ(corner(2), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(corner(0), GetSysColor(COLOR_WINDOW));
    // Sends the notification the list box would give its parent on a double click; it has to end
    // the dialog like OK.
    SendMessageW(h.hwnd, WM_COMMAND, MAKEWPARAM(IDC_ICON_LIST, LBN_DBLCLK),
                 (LPARAM)h.item(IDC_ICON_LIST));
    EXPECT_EQ(h.result(), 1);
    EXPECT_EQ(d.spec, "3,x.dll");
}

// Run at 96 DPI and, as icondlg_144_test, in a session whose programs see 144 DPI.
TEST(icondlg, cells_scale_with_the_dpi)
{
    const char* wanted = getenv("NURVO_TEST_DPI");
    int dpi = wanted ? atoi(wanted) : 96;
    // At 144 DPI the cell is 66 * 144 / 96 = 99 pixels, so a list of 197 has one row and one of
    // 198 has two.
    int cell = MulDiv(66, dpi, 96);
    struct row {
        int height, item;
    } rows[] = {{cell * 2 - 1, cell * 2 - 1}, {cell * 2, cell}, {cell * 3 + 2, cell}};
    for (const auto& r : rows) {
        sized d(r.height);
        testhost::host h(d, IDD_ICON);
        HDC screen = GetDC(nullptr);
        // If the session had another DPI than the variable says, the sizes expected below would be
        // wrong for it.
        EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), dpi) << "the session's DPI";
        ReleaseDC(nullptr, screen);
        EXPECT_EQ(list_message(h, LB_GETITEMHEIGHT), r.item) << r.height;
        RECT item;
        SendMessageW(h.item(IDC_ICON_LIST), LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(item.right - item.left, cell) << r.height;
    }
}
