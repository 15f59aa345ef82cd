/*
 * Creates the real dialog resources as hidden windows and measures them, so a translation that
 * drops a control or outgrows its space fails a test. A layout object loads one dialog in one
 * language and records its controls; one test compares the records of the two languages pairwise,
 * the other checks each rectangle and text width against the room there is. No dialog code runs,
 * so only texts from the resource are measured.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "resources/resource.h"

namespace {
INT_PTR CALLBACK quiet(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

struct control {
    int id;
    std::string kind;
    std::wstring text;
    RECT rect; // in the dialog's client coordinates
    LONG style;
    HWND hwnd;
};

// One dialog resource in one language, created hidden, with its controls.
class layout {
public:
    layout(UINT id, LANGID language)
    {
        // The up-down class must be registered before the dialog is created, since creation fails
        // when a control's class is unknown.
        INITCOMMONCONTROLSEX classes{sizeof classes, ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
        InitCommonControlsEx(&classes);
        HRSRC found = FindResourceExW(nullptr, MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(id), language);
        // Leaves hwnd null and the list empty, so the tests assert hwnd before they use the rest.
        if (!found) return;
        auto* resource =
            static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(nullptr, found)));
        hwnd = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), resource, nullptr, quiet, 0);
        for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            control c{GetDlgCtrlID(child), {}, {}, {}, GetWindowLongW(child, GWL_STYLE), child};
            char kind[64];
            GetClassNameA(child, kind, sizeof kind);
            c.kind = kind;
            wchar_t text[256] = L"";
            GetWindowTextW(child, text, 256);
            c.text = text;
            GetWindowRect(child, &c.rect);
            // The rectangle is converted as two points, its top left and bottom right corners,
            // from screen to client coordinates.
            MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&c.rect), 2);
            controls.push_back(c);
        }
    }
    // The destructor destroys the window, so a copy would destroy it a second time.
    layout(const layout&) = delete;
    layout& operator=(const layout&) = delete;
    ~layout()
    {
        if (hwnd) DestroyWindow(hwnd);
    }

    // The width the control's text takes in the control's own font.
    int text_width(const control& c) const
    {
        HDC dc = GetDC(c.hwnd);
        // A fresh DC has the system font selected, which would give the wrong width. The old font
        // goes back in before the DC is released.
        HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(c.hwnd, WM_GETFONT, 0, 0)));
        RECT r{0, 0, 0, 0};
        DrawTextW(dc, c.text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
        SelectObject(dc, old);
        ReleaseDC(c.hwnd, dc);
        return r.right;
    }

    HWND hwnd = nullptr;
    std::vector<control> controls;
};

const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
const LANGID japanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
const UINT dialogs[] = {IDD_MAIN, IDD_MAILBOX, IDD_SERVER, IDD_ICON};
} // namespace

TEST(dialog_layout, both_languages_have_the_same_controls)
{
    for (UINT id : dialogs) {
        layout en(id, english), ja(id, japanese);
        ASSERT_TRUE(en.hwnd && ja.hwnd) << id;
        // The loop indexes both lists with one counter, so unequal sizes have to end the test
        // here.
        ASSERT_EQ(en.controls.size(), ja.controls.size()) << id;
        for (std::size_t i = 0; i < en.controls.size(); ++i) {
            EXPECT_EQ(en.controls[i].id, ja.controls[i].id) << id;
            EXPECT_EQ(en.controls[i].kind, ja.controls[i].kind) << id;
            EXPECT_EQ(en.controls[i].style, ja.controls[i].style) << id;
        }
    }
}

// The fonts the system substitutes for the dialog font follow the ANSI code page, so the
// Japanese dialogs are measured in a process with the Japanese one (dialog_layout_ja_test).
TEST(dialog_layout, every_text_fits_its_control_and_every_control_the_dialog)
{
    int box = GetSystemMetrics(SM_CXMENUCHECK) + 6;
    LANGID language = GetACP() == 932 ? japanese : english;
    {
        for (UINT id : dialogs) {
            layout d(id, language);
            ASSERT_TRUE(d.hwnd) << id;
            RECT client;
            GetClientRect(d.hwnd, &client);
            for (const auto& c : d.controls) {
                std::string where = std::to_string(id) + "/" + std::to_string(language) +
                                    " control " + std::to_string(c.id) + " " + c.kind;
                EXPECT_GE(c.rect.left, 0) << where;
                EXPECT_GE(c.rect.top, 0) << where;
                EXPECT_LE(c.rect.right, client.right) << where;
                EXPECT_LE(c.rect.bottom, client.bottom) << where;
                // Edit fields and combo boxes can scroll their text; only labels and buttons must
                // show it whole.
                if (c.text.empty() || (c.kind != "Static" && c.kind != "Button")) continue;
                // These bits are a button type only for the Button class, hence the test of kind
                // beside each use.
                LONG type = c.style & BS_TYPEMASK;
                bool check = c.kind == "Button" && (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX);
                bool group = c.kind == "Button" && type == BS_GROUPBOX;
                // The room for text is the control's width less its own decoration: a push button
                // 50 wide has 44 left, a group box 38, and a check box loses its square and a gap
                // of 6.
                int room = c.rect.right - c.rect.left - (check ? box : 0) - (group ? 12 : 0);
                if (c.kind == "Button" && !check && !group) room -= 6; // the push button's frame
                EXPECT_LE(d.text_width(c), room) << where;
            }
        }
    }
}
