// What the screen shows of the dialogs that open over another dialog and of the input
// balloons: read back from the screen (the X server's root window), not from the windows'
// own pixels, so a window that is created and painted but never reaches the display fails.
// Run in a Wine session of its own, where no other test's window can lie over the ones
// looked at; also in Japanese (onscreen_ja_test).
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/mailboxdlg.h"
#include "dialogs/maindlg.h"
#include "dialogs/test_dialoghost.h"
#include "dialogs/test_settingsfile.h"
#include "resources/resource.h"

namespace {
// The screen's pixels in `rect` (screen coordinates), as 0x00RRGGBB.
std::vector<DWORD> screen_pixels(const RECT& rect)
{
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    std::vector<DWORD> pixels;
    if (width <= 0 || height <= 0) return pixels;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        GdiFlush();
        const DWORD* first = static_cast<const DWORD*>(bits);
        for (int i = 0; i < width * height; ++i) pixels.push_back(first[i] & 0xFFFFFF);
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

std::size_t colours(const std::vector<DWORD>& pixels)
{
    return std::set<DWORD>(pixels.begin(), pixels.end()).size();
}

std::string describe(const RECT& r)
{
    std::ostringstream out;
    out << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
    return out.str();
}

// Empty when the screen shows the window drawn: not mostly black, a caption with its text
// on it when it has one, and no control that is a single flat colour (a blank label has
// nothing to show and is left out). Otherwise what is missing.
std::string not_drawn(HWND window)
{
    RECT frame{};
    GetWindowRect(window, &frame);
    std::vector<DWORD> all = screen_pixels(frame);
    if (all.empty()) return "the window has no area at " + describe(frame);
    std::size_t black = 0;
    for (DWORD p : all) black += p == 0;
    if (black * 2 > all.size())
        return std::to_string(black * 100 / all.size()) + "% of its pixels at " + describe(frame) +
               " are black";
    if (colours(all) < 3) return "it is flat at " + describe(frame);
    if (GetWindowLongW(window, GWL_STYLE) & WS_CAPTION) {
        RECT client{};
        GetClientRect(window, &client);
        POINT top{0, 0};
        ClientToScreen(window, &top);
        RECT caption{frame.left, frame.top, frame.right, top.y};
        if (colours(screen_pixels(caption)) < 2)
            return "its caption at " + describe(caption) + " shows no text";
    }
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        if (testhost::class_of(child) == "Static" && testhost::text_of(child).empty()) continue;
        RECT rect{};
        GetWindowRect(child, &rect);
        if (colours(screen_pixels(rect)) < 2)
            return "its " + testhost::class_of(child) + " \"" + testhost::text_of(child) +
                   "\" at " + describe(rect) + " is one flat colour";
    }
    return {};
}

// Waits until the screen shows `window` drawn; the failure says what it still lacked.
void expect_drawn(HWND window, const std::string& what)
{
    ASSERT_TRUE(window) << what << " did not open";
    std::string missing;
    bool drawn = testhost::wait_for([&] {
        missing = not_drawn(window);
        return missing.empty();
    });
    EXPECT_TRUE(drawn) << what << " was not drawn on the screen within the wait: " << missing;
}

HWND balloon_of(testhost::host& h)
{
    HWND found = nullptr;
    testhost::wait_for([&] {
        auto tips = testhost::windows_of(h.thread(), TOOLTIPS_CLASSA, h.hwnd);
        if (!tips.empty()) found = tips.front();
        return found != nullptr;
    });
    return found;
}

class on_screen : public testhost::settingsfile {};
} // namespace

// The icon dialog over the settings dialog, and the server dialog over the mailbox dialog
// over the settings dialog, as the user opens them; each lies wholly within its owner.
TEST_F(on_screen, dialogs_opened_from_a_dialog_show_their_caption_and_controls)
{
    maindlg d;
    testhost::host h(d, IDD_MAIN);
    expect_drawn(h.hwnd, "the settings dialog");

    h.post_click(IDC_MAIN_ICON);
    HWND icons = h.nested();
    expect_drawn(icons, "the icon dialog");
    PostMessageW(icons, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(testhost::wait_for([&] { return !IsWindow(icons); }))
        << "the icon dialog did not close";

    h.post_click(IDC_MAIN_NEW);
    HWND mailbox = h.nested();
    expect_drawn(mailbox, "the mailbox dialog");
    PostMessageW(mailbox, WM_COMMAND, MAKEWPARAM(IDC_MAILBOX_SERVER_EDIT, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(mailbox, IDC_MAILBOX_SERVER_EDIT)));
    HWND server = nullptr;
    testhost::wait_for([&] {
        auto found = testhost::windows_of(h.thread(), "#32770", mailbox);
        if (!found.empty()) server = found.front();
        return server != nullptr;
    });
    expect_drawn(server, "the server dialog");
    if (server) PostMessageW(server, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(testhost::wait_for([&] { return !server || !IsWindow(server); }))
        << "the server dialog did not close";
    PostMessageW(mailbox, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(testhost::wait_for([&] { return !IsWindow(mailbox); }))
        << "the mailbox dialog did not close";
}

TEST_F(on_screen, the_server_field_balloons_show_their_message)
{
    for (const char* server : {"imap.example.com", "imap:///INBOX"}) {
        mailboxdlg d("");
        testhost::host h(d, IDD_MAILBOX);
        h.set_text(IDC_MAILBOX_NAME, "Work");
        h.set_text(IDC_MAILBOX_SERVER, server);
        h.click(IDOK);
        ASSERT_TRUE(h.open()) << server;
        HWND tip = balloon_of(h);
        expect_drawn(tip, std::string("the balloon for ") + server);
    }
}
