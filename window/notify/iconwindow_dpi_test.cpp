// Run in a Wine session whose LogPixels is 144 (150 %): the sizes given at 96 DPI grow by
// half, while saved places stay the screen coordinates they were.
#include "window/notify/createmainwindow.h"
#include "window/notify/test_iconwindow_peer.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include "mailbox/engine/snapshot.h"
#include "resources/commands.h"
#include "setting/test_profilefile.h"
#include "window/framework/dpi.h"
#include "window/notify/test_shown.h"

namespace {
class highdpi : public test_profilefile {
protected:
    highdpi() : test_profilefile("nurvo-iconwindow-dpi.ini") {}
    void set(const char* section, const char* key, const char* value)
    {
        profile->storage(section)->write(key, value);
    }
};

RECT frame(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

long width(const RECT& r)
{
    return r.right - r.left;
}
} // namespace

TEST_F(highdpi, the_session_runs_at_150_percent)
{
    // The sizes expected in these tests hold at 144 DPI, so a session set up otherwise shows its
    // cause here.
    ASSERT_EQ(dpi::system(), 144u);
    auto main = createmainwindow();
    EXPECT_EQ(dpi::of(main->hwnd()), 144u);
}

TEST_F(highdpi, the_mascot_is_scaled_and_starts_at_the_top_right)
{
    set("(preferences)", "icon", "64");
    auto main = createmainwindow();
    RECT place = frame(main->hwnd()), desktop = frame(GetDesktopWindow());
    // 64 at 96 DPI becomes 64 * 144 / 96 = 96 pixels.
    EXPECT_EQ(width(place), 96);
    EXPECT_EQ(place.bottom - place.top, 96);
    EXPECT_EQ(place.right, desktop.right);
    EXPECT_EQ(place.top, desktop.top);
}

TEST_F(highdpi, a_saved_place_keeps_its_screen_coordinates)
{
    set("(preferences)", "icon", "48");
    RECT desktop = frame(GetDesktopWindow());
    // The setting reads left, top, monitor width, monitor height and a last field, here 0, for
    // example 300,200,1024,768,0.
    std::string monitor =
        std::to_string(width(desktop)) + "," + std::to_string(desktop.bottom - desktop.top);
    set("(mascot)", "position", ("300,200," + monitor + ",0").c_str());
    set("(mascot)", "tray", "0");
    {
        // The window saves its place when it is destroyed, so it lives in a scope of its own and
        // the settings are read after it.
        mascotwindow main;
        RECT place = frame(main.hwnd());
        EXPECT_EQ(place.left, 300);
        EXPECT_EQ(place.top, 200);
        EXPECT_EQ(width(place), 72);
    }
    // Saved as it was read: the size setting stays at 96 DPI, the place in screen pixels.
    EXPECT_EQ(profile->storage("(mascot)")->read("position"), "300,200," + monitor + ",0");
    EXPECT_EQ(profile->storage("(preferences)")->read("icon"), "48");
}

TEST_F(highdpi, a_new_dpi_resizes_the_mascot_where_the_system_puts_it)
{
    set("(preferences)", "icon", "64");
    set("(mascot)", "tray", "0");
    mascotwindow main;
    for (UINT dots : {192u, 96u, 144u}) {
        // 192, 96 and 144 dots give 128, 64 and 96 pixels; the run ends at the DPI of the session
        // itself.
        int size = dpi::scale(64, dots);
        RECT suggested{40, 50, 40 + size, 50 + size};
        // WM_DPICHANGED carries the new DPI in both halves of wParam and the rectangle the system
        // proposes in lParam, which the window has to take over as it is.
        SendMessageW(main.hwnd(), WM_DPICHANGED, MAKEWPARAM(dots, dots),
                     reinterpret_cast<LPARAM>(&suggested));
        RECT place = frame(main.hwnd());
        EXPECT_EQ(place.left, 40) << dots;
        EXPECT_EQ(place.top, 50) << dots;
        EXPECT_EQ(width(place), size) << dots;
        EXPECT_EQ(place.bottom - place.top, size) << dots;
    }
}

TEST_F(highdpi, balloon_and_subject_lines_are_450_pixels_wide)
{
    set("(mascot)", "tray", "0");
    set("(preferences)", "balloon", "10,1");
    auto box = std::make_shared<mailbox_snapshot>();
    box->name = "home";
    box->recent = 1;
    box->mails.push_back(mail{"1", std::string(400, 'w'), "", -1});
    auto main = createmainwindow();
    main->show(fetch_status{true, 1, 1, {box}});

    // 300 pixels at 96 DPI, grown by half.
    EXPECT_EQ(SendMessageW(iconwindow_test_peer::tips(*main).hwnd(), TTM_GETMAXTIPWIDTH, 0, 0),
              450);
    std::wstring shown = iconwindow_test_peer::tips(*main).shown();
    // Skips the newline but keeps the dash and the blank, which take up width too. One subject is
    // allowed, so the line runs to the end of the text.
    std::wstring line = shown.substr(shown.find(L"\n- ") + 1);
    ASSERT_EQ(line.substr(line.size() - 3), L"...");
    // Measured in the status-bar font of this session, which is at 144 DPI already.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontIndirectW(&metrics.lfStatusFont);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &extent);
    SIZE w{};
    GetTextExtentPoint32W(dc, L"w", 1, &w);
    // A font still selected into a device context must not be deleted, so the former one goes back
    // first.
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);
    EXPECT_LE(extent.cx, 450);
    // The lower bound catches a line cut too early: with a gap of two letters or more, another w
    // would have fitted.
    EXPECT_GT(extent.cx, 450 - 2 * w.cx);
}

TEST_F(highdpi, the_context_menu_and_the_about_balloon_show_their_texts_whole)
{
    set("(mascot)", "tray", "0");
    auto main = createmainwindow();
    expect_the_menu_holds_its_texts(*main);
    main->oncommand(CMD_ABOUT);
    expect_the_balloon_beside_the_mascot_whole(*main);
}
