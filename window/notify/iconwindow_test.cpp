/*
 * Drives the main window through direct calls and messages and checks what a user would meet:
 * placement, mode, menu, tip, balloon, animation and tray icon. The window reads its settings on
 * creation and writes its place and mode back on destruction, so some tests create it more than
 * once to see a value return. Made-up results go straight to show(), or from a thread through the
 * status queue, while peers read the window's inner state. Posted messages and timers need a test
 * to pump, and the tests share one desktop and one message queue.
 */
#include "window/notify/createmainwindow.h"

#include <shellapi.h>
#include <wtsapi32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "mailbox/engine/snapshot.h"
#include "resources/commands.h"
#include "setting/test_profilefile.h"
#include "setting/tuple.h"
#include "window/framework/test_input.h"
#include "window/framework/test_pump.h"
#include "window/framework/test_window_peer.h"
#include "window/notify/statusqueue.h"
#include "window/notify/test_iconwindow_peer.h"
#include "window/notify/test_shown.h"

namespace {
// Every test starts from a settings file of its own.
class mainwindow : public test_profilefile {
protected:
    // gtest has set the current test before it constructs the fixture, so the file is named after
    // it, such as nurvo-iconwindow-tabs_in_a_subject_become_spaces.ini.
    mainwindow()
        : test_profilefile(std::string("nurvo-iconwindow-") +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini")
    {
    }
    // A quit message left in the queue would reach the next test on this thread, and the one that
    // looks for WM_QUIT after a destroyed window would pass without cause.
    void TearDown() override
    {
        test_profilefile::TearDown();
        MSG quit; // the main window's destruction ends the loop it would run in
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    void set(const char* section, const char* key, const char* value)
    {
        setting::current().storage(section)->write(key, value);
    }
    std::string get(const char* section, const char* key)
    {
        return setting::current().storage(section)->read(key);
    }
};

// A command that counts its runs and reports whatever state the test sets. The window gets it as a
// shared pointer and the test keeps one too, so bits can be changed and runs read after it is
// added.
struct probe : window::command {
    explicit probe(UINT bits = 0) : bits(bits) {}
    void execute(window&) override { ++runs; }
    UINT state(window&) override { return bits; }
    UINT bits;
    int runs = 0;
};

// Handles the messages that are waiting and returns without waiting for more. That does for posted
// commands; what depends on a timer needs pump_until.
void pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

RECT frame(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

// A result of the fetch engine: mailboxes with their counts and subjects.
class results {
public:
    // The reference stays good when more mailboxes are added: the vector holds pointers, and the
    // snapshots themselves do not move. Tests use it to change a mailbox between two passes.
    mailbox_snapshot& add(std::string name, int recent, std::vector<std::string> subjects)
    {
        auto box = std::make_shared<mailbox_snapshot>();
        box->name = std::move(name);
        box->recent = recent;
        for (std::size_t i = 0; i < subjects.size(); ++i)
            box->mails.push_back(mail{std::to_string(i), subjects[i], "sender", -1});
        _boxes.push_back(std::move(box));
        return *_boxes.back();
    }

    // Shows the end of a pass naming `reporting` (all mailboxes when empty).
    void send(mascotwindow& target, std::int64_t recent, std::size_t unseen,
              std::vector<const mailbox_snapshot*> reporting = {})
    {
        // The totals come from the caller and are not summed from the boxes. A copy of each chosen
        // snapshot goes out, so changing a box later leaves a status already shown as it was.
        // Boxes are picked by address, so `reporting` must name those that add() returned.
        fetch_status status{true, recent, unseen, {}};
        for (auto& box : _boxes)
            if (reporting.empty() || std::ranges::find(reporting, box.get()) != reporting.end())
                status.reporting.push_back(std::make_shared<mailbox_snapshot>(*box));
        target.show(status);
    }

private:
    std::vector<std::shared_ptr<mailbox_snapshot>> _boxes;
};
} // namespace

TEST_F(mainwindow, first_start_shows_the_mascot_at_the_top_right_with_the_about_balloon)
{
    auto main = createmainwindow();
    EXPECT_FALSE(main->traymode());
    RECT desktop = frame(GetDesktopWindow());
    RECT place = frame(main->hwnd());
    int size = iconwindow_test_peer::icon(*main).iconsize();
    EXPECT_EQ(place.left, desktop.right - size);
    EXPECT_EQ(place.top, desktop.top);
    EXPECT_EQ(place.right - place.left, size);
    EXPECT_EQ(place.bottom - place.top, size);

    EXPECT_EQ(iconwindow_test_peer::tips(*main).shown(),
              L"Copyright (C) 2026 the nurvo developers.\nnurvo is free "
              L"software, provided as is, without warranty of any kind. You "
              L"may use, copy, modify and distribute it under the terms of "
              L"the MIT licence.\nJSON for Modern C++ (C) 2013-2022 Niels Lohmann, MIT "
              L"licence.");
    expect_the_balloon_beside_the_mascot_whole(*main);
}

TEST_F(mainwindow, the_about_balloon_opens_beside_the_mascot_where_it_has_room)
{
    RECT desktop = frame(GetDesktopWindow());
    std::string monitor = std::to_string(desktop.right - desktop.left) + "," +
                          std::to_string(desktop.bottom - desktop.top);
    set("(mascot)", "tray", "0");
    // Below the mascot in the middle of the screen; above it at the bottom, and where the
    // balloon would have room below the mascot's top edge but not below its bottom edge.
    for (long top : {desktop.bottom / 2, desktop.bottom - 64, desktop.bottom - 160}) {
        // On a desktop 768 high the tops are 384, 704 and 608. At 608 there are 160 pixels under
        // the mascot's top edge but fewer under its bottom edge, which is what the third case is
        // about.
        SCOPED_TRACE(top);
        set("(mascot)", "position",
            (std::to_string(desktop.right / 2) + "," + std::to_string(top) + "," + monitor + ",0")
                .c_str());
        auto main = createmainwindow();
        main->oncommand(CMD_ABOUT);
        expect_the_balloon_beside_the_mascot_whole(*main);
    }
}

TEST_F(mainwindow, a_saved_start_shows_no_about_balloon)
{
    set("(mascot)", "tray", "0");
    auto main = createmainwindow();
    EXPECT_FALSE(IsWindowVisible(iconwindow_test_peer::tips(*main).hwnd()));
}

TEST_F(mainwindow, size_and_transparency_become_the_layered_attributes)
{
    // In size, 0 stands for whatever the icon itself reports and -1 for the system's icon size.
    // The second number of the setting is transparency in percent, held to 0..100: 50 gives 255 *
    // 50 / 100 = 127.5, rounded to 128; -20 counts as 0 and gives 255; 250 counts as 100 and gives
    // 0.
    struct row {
        const char* icon;
        int size;
        BYTE alpha;
    } rows[] = {
        {"", 0, 255},     {"48,50", 48, 128},  {"40,100", 40, 0},
        {"0,0", -1, 255}, {"24,-20", 24, 255}, {"24,250", 24, 0},
    };
    for (const row& r : rows) {
        set("(preferences)", "icon", r.icon);
        mascotwindow main;
        RECT place = frame(main.hwnd());
        int expected = r.size > 0    ? r.size
                       : r.size == 0 ? iconwindow_test_peer::icon(main).iconsize()
                                     : GetSystemMetrics(SM_CXICON);
        EXPECT_EQ(place.right - place.left, expected) << r.icon;
        COLORREF key = 0;
        BYTE alpha = 0;
        DWORD flags = 0;
        ASSERT_TRUE(GetLayeredWindowAttributes(main.hwnd(), &key, &alpha, &flags));
        EXPECT_EQ(key, RGB(255, 0, 255)) << r.icon;
        EXPECT_EQ(alpha, r.alpha) << r.icon;
        EXPECT_EQ(flags, static_cast<DWORD>(LWA_COLORKEY | LWA_ALPHA)) << r.icon;
        EXPECT_TRUE(GetWindowLongPtrW(main.hwnd(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    }
}

TEST_F(mainwindow, position_and_mode_are_saved_and_come_back)
{
    set("(preferences)", "icon", "32");
    {
        mascotwindow main;
        SetWindowPos(main.hwnd(), nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    RECT desktop = frame(GetDesktopWindow());
    std::string monitor = std::to_string(desktop.right - desktop.left) + "," +
                          std::to_string(desktop.bottom - desktop.top);
    // Written when the window went at the end of the scope above: left, top, the monitor's width
    // and height, and a last 0.
    EXPECT_EQ(get("(mascot)", "position"), "200,150," + monitor + ",0");
    EXPECT_EQ(get("(mascot)", "tray"), "0");
    {
        mascotwindow main;
        RECT place = frame(main.hwnd());
        EXPECT_EQ(place.left, 200);
        EXPECT_EQ(place.top, 150);
        main.settray(true);
        EXPECT_TRUE(main.traymode());
        // The notification area took the icon.
        EXPECT_TRUE(FindWindowW(nullptr, L"Wine System Tray"));
    }
    // settray was called on the last window before it went, so its mode was saved as tray, and the
    // next window starts in it with the small icon.
    EXPECT_EQ(get("(mascot)", "tray"), "1");
    mascotwindow main;
    EXPECT_TRUE(main.traymode());
    EXPECT_EQ(iconwindow_test_peer::icon(main).size(), GetSystemMetrics(SM_CXSMICON));
}

TEST_F(mainwindow, a_place_off_every_monitor_is_pulled_back_by_a_quarter)
{
    set("(preferences)", "icon", "64");
    RECT desktop = frame(GetDesktopWindow());
    std::string monitor = std::to_string(desktop.right - desktop.left) + "," +
                          std::to_string(desktop.bottom - desktop.top);
    set("(mascot)", "position", ("-5000,-3000," + monitor + ",0").c_str());
    mascotwindow main;
    RECT place = frame(main.hwnd());
    // A quarter of 64 is 16, so on a desktop starting at 0 the left edge lands at 16 - 64 = -48,
    // and a strip 16 pixels wide stays in view to be dragged back.
    EXPECT_EQ(place.left, desktop.left + 16 - 64);
    EXPECT_EQ(place.top, desktop.top + 16 - 64);
}

TEST_F(mainwindow, the_menu_commands_follow_the_display_mode)
{
    set("(mascot)", "tray", "0");
    auto main = createmainwindow();
    main->topmost(false);
    // Asks the registered commands 10 (tray mode) and 12 (topmost) for their state on the window
    // as it is now.
    auto states = [&] {
        UINT tray = 0, top = 0;
        for (const auto& e : window_test_peer::commands(*main)) {
            if (e.id == 10) tray = e.cmd->state(*main);
            if (e.id == 12) top = e.cmd->state(*main);
        }
        return std::pair{tray, top};
    };
    // Wine does not always put a window that owns a tooltip into the topmost band, so
    // the check only ties the state to the window's actual band.
    auto band = [&] {
        bool top = GetWindowLongPtrW(main->hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST;
        return top ? static_cast<UINT>(MFS_CHECKED) : 0u;
    };
    EXPECT_EQ(states(), std::pair(0u, band()));
    main->oncommand(12);
    EXPECT_EQ(states(), std::pair(0u, band()));

    main->oncommand(10);
    ASSERT_TRUE(main->traymode());
    // In the tray the topmost item is greyed and has no check mark, whatever band the window is
    // in.
    EXPECT_EQ(states(), std::pair(static_cast<UINT>(MFS_CHECKED), static_cast<UINT>(MFS_GRAYED)));
    // Disabled in the tray: the id arriving anyway changes nothing.
    LONG_PTR before = GetWindowLongPtrW(main->hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST;
    // A zero high word marks the command as coming from a menu; the window has to check the state
    // again on arrival.
    SendMessageW(main->hwnd(), WM_COMMAND, MAKEWPARAM(0, 12), 0);
    EXPECT_EQ(GetWindowLongPtrW(main->hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST, before);

    main->oncommand(10);
    EXPECT_FALSE(main->traymode());
}

TEST_F(mainwindow, a_double_click_runs_the_default_item_unless_it_is_disabled)
{
    set("(mascot)", "tray", "0");
    auto main = createmainwindow();
    auto summary = std::make_shared<probe>();
    main->addcommand(2, summary);
    SendMessageW(main->hwnd(), WM_LBUTTONDBLCLK, 0, 0);
    pump();
    EXPECT_EQ(summary->runs, 1);

    // Changed after the command was added: the window has to ask for the state at the click, not
    // remember it.
    summary->bits = window::command::disabled;
    SendMessageW(main->hwnd(), WM_LBUTTONDBLCLK, 0, 0);
    pump();
    EXPECT_EQ(summary->runs, 1);

    // In the tray a click (the icon's select notification) and the keyboard's select do
    // the same; other notifications do nothing.
    summary->bits = 0;
    main->oncommand(10);
    ASSERT_TRUE(main->traymode());
    // The counts run on from the one double click above: a mouse selection makes 2, the keyboard's
    // makes 3, and the other two notifications leave it there.
    struct row {
        LPARAM notification;
        int runs;
    } rows[] = {{NIN_SELECT, 2}, {NIN_KEYSELECT, 3}, {WM_MOUSEMOVE, 3}, {WM_LBUTTONUP, 3}};
    for (const row& r : rows) {
        SendMessageW(main->hwnd(), iconwindow::traymessage, 0, r.notification);
        pump();
        EXPECT_EQ(summary->runs, r.runs) << r.notification;
    }
}

TEST_F(mainwindow, the_end_of_the_session_saves_and_logs_off)
{
    set("(mascot)", "tray", "0");
    auto main = createmainwindow();
    auto logoff = std::make_shared<probe>();
    main->addcommand(100, logoff);
    SetWindowPos(main->hwnd(), nullptr, 300, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // FALSE means that the session goes on after all, so the log-off command must not run.
    SendMessageW(main->hwnd(), WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(logoff->runs, 0);
    SendMessageW(main->hwnd(), WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(logoff->runs, 1);
    // Read while the window still exists: the saving must not wait for the destructor, which the
    // end of a session may not reach.
    EXPECT_EQ(get("(mascot)", "position").substr(0, 7), "300,20,");
}

TEST_F(mainwindow, status_text_and_animation_follow_the_fetch)
{
    set("(mascot)", "tray", "0");
    auto main = createmainwindow();
    results pass;
    pass.add("home", 3, {"a", "b", "c", "d", "e"});

    // A default status stands for a pass under way.
    main->show(fetch_status{});
    EXPECT_EQ(iconwindow_test_peer::tips(*main).tip().shown(), L"Now fetching");
    EXPECT_EQ(iconwindow_test_peer::icon(*main).sequence(), iconwindow::fetching);
    EXPECT_FALSE(
        timer_test_peer::armed(*main)); // the fetching picture of the built-in set stands still

    pass.send(*main, 3, 5);
    EXPECT_EQ(iconwindow_test_peer::tips(*main).tip().shown(), L"3 recent(s), 5 unseen(s)");
    EXPECT_EQ(iconwindow_test_peer::icon(*main).sequence(), iconwindow::unseen);
    // The mail-arrived animation of the built-in set loops through its four frames.
    EXPECT_TRUE(timer_test_peer::armed(*main));
    // wakeup() is called here in place of the timer, which steps the animation without waiting.
    // From frame 0 five steps give 1, 2, 3, 0, 1, which takes in the wrap from the last frame to
    // the first.
    for (int expected : {1, 2, 3, 0, 1}) {
        main->wakeup(*main);
        EXPECT_EQ(iconwindow_test_peer::icon(*main).current(), expected);
        EXPECT_TRUE(timer_test_peer::armed(*main));
    }

    main->show(fetch_status{});
    results quiet;
    quiet.add("home", 0, {});
    quiet.send(*main, 0, 0);
    EXPECT_EQ(iconwindow_test_peer::tips(*main).tip().shown(), L"0 recent(s), 0 unseen(s)");
    EXPECT_EQ(iconwindow_test_peer::icon(*main).sequence(), iconwindow::nomail);
    // With no unseen mail the built-in set dozes off and then stands still: no timer runs.
    for (int expected : {1, 2, 3}) {
        // The timer has to be set before each of the three steps and clear after the last, on
        // frame 3.
        EXPECT_TRUE(timer_test_peer::armed(*main));
        main->wakeup(*main);
        EXPECT_EQ(iconwindow_test_peer::icon(*main).current(), expected);
    }
    EXPECT_FALSE(timer_test_peer::armed(*main));
    // The other mode shows the same frame at its own size, rather than one no timer moves on.
    main->settray(true);
    ASSERT_TRUE(main->traymode());
    EXPECT_EQ(iconwindow_test_peer::icon(*main).current(), 3);
    main->settray(false);
    EXPECT_EQ(iconwindow_test_peer::icon(*main).current(), 3);
}

// What a fetch thread publishes reaches the window through its queue with counts past 16
// bits whole; what comes once the window is gone stays with the queue.
TEST_F(mainwindow, statuses_of_a_fetch_thread_come_through_the_queue_whole)
{
    set("(mascot)", "tray", "0");
    // Declared before the window, so it outlives it and can take a status after the window is
    // reset.
    statusqueue statuses;
    auto main = createmainwindow();
    main->listen(statuses);
    std::thread fetch([&] {
        statuses.publish(std::make_unique<fetch_status>());
        auto box = std::make_shared<mailbox_snapshot>();
        box->name = "big";
        box->recent = 70000;
        // Cut to 16 bits, 70000 would turn into 70000 - 65536 = 4464.
        box->mails.resize(70000);
        auto done = std::make_unique<fetch_status>(fetch_status{true, 70000, 70000, {box}});
        statuses.publish(std::move(done));
    });
    // Joined before the test handles a single message: publishing must not wait for the window's
    // thread, or this would hang.
    fetch.join();
    auto& tips = iconwindow_test_peer::tips(*main);
    EXPECT_TRUE(pump_until([&] {
        return tips.tip().shown() == L"70000 recent(s), 70000 unseen(s)";
    })) << "the results did not come";
    // The subjects follow from the second line on, so the comparison stops at the first newline.
    std::wstring const shown = tips.shown();
    EXPECT_EQ(shown.substr(0, shown.find(L'\n')), L"70000 recent(s), 70000 unseen(s) @ big");
    EXPECT_EQ(iconwindow_test_peer::icon(*main).sequence(), iconwindow::unseen);

    main.reset();
    statuses.publish(std::make_unique<fetch_status>());
    // Destroying the window took it off the queue, so this status is still there, while the two
    // before it were taken.
    EXPECT_EQ(statuses.take().size(), 1u);
}

// A burst of statuses costs the window one message, which takes them all in order; the next
// status after the take posts again.
TEST_F(mainwindow, a_burst_of_statuses_posts_one_message)
{
    set("(mascot)", "tray", "0");
    statusqueue statuses;
    auto main = createmainwindow();
    statuses.target(main->hwnd());
    // Counts and removes the queue's messages without dispatching them, so the window does not
    // handle them and the statuses are left for take() below.
    auto messages = [&] {
        int n = 0;
        MSG msg;
        while (
            PeekMessageW(&msg, main->hwnd(), statusqueue::message, statusqueue::message, PM_REMOVE))
            ++n;
        return n;
    };
    std::thread fetch([&] {
        for (int i = 0; i < 1000; ++i)
            statuses.publish(std::make_unique<fetch_status>(fetch_status{true, i, 0, {}}));
    });
    fetch.join();
    // 1000 statuses, one message: the next is posted for a status that comes after take() has
    // emptied the queue.
    EXPECT_EQ(messages(), 1);
    auto taken = statuses.take();
    ASSERT_EQ(taken.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(taken[i]->recent, i);
    statuses.publish(std::make_unique<fetch_status>());
    EXPECT_EQ(messages(), 1);
    // The target was set by hand and not through listen(), so it is taken back by hand while the
    // window still exists.
    statuses.target(nullptr);
}

TEST_F(mainwindow, the_balloon_lists_counts_subjects_and_failures)
{
    set("(mascot)", "tray", "0");
    set("(preferences)", "balloon", "10,3");
    auto main = createmainwindow();
    results pass;
    std::string longest(400, 'w');
    // Eight mails, five of them recent, and at most three subjects to list: the last three, of
    // which the first is far too wide. The totals passed below are 5 + 2 = 7 recent and 8 + 0 + 1
    // + 2 = 11 unseen.
    pass.add("home", 5, {"old 1", "old 2", "old 3", "new\t1", "new 2", longest, "new 4", "new 5"});
    pass.add("work", -1, {});
    pass.add("list", 0, {"seen before"});
    pass.add("two", 2, {"x", "y"});
    pass.send(*main, 7, 11);

    std::wstring shown = iconwindow_test_peer::tips(*main).shown();
    std::wstring head = L"5 recent(s), 8 unseen(s) @ home\n- ";
    ASSERT_EQ(shown.substr(0, head.size()), head) << shown;
    // The cut line is the one that ends in three dots; what stands between the heading and the
    // dots must be w's alone, fewer than the 400 given.
    std::size_t cut = shown.find(L"...\n");
    ASSERT_NE(cut, std::wstring::npos) << shown;
    std::wstring fitted = shown.substr(head.size(), cut - head.size());
    EXPECT_LT(fitted.size(), longest.size());
    EXPECT_EQ(fitted, std::wstring(fitted.size(), L'w'));
    EXPECT_EQ(shown.substr(cut), L"...\n- new 4\n- new 5\n"
                                 L"A fetch error occurred. @ work\n"
                                 L"2 recent(s), 2 unseen(s) @ two\n- x\n- y");
    EXPECT_TRUE(IsWindowVisible(iconwindow_test_peer::tips(*main).hwnd()));
    // One entry for each mailbox of the pass: list has one too, though with nothing recent it adds
    // no line to the balloon.
    ASSERT_EQ(mascotwindow_test_peer::entries(*main).size(), 4u);
    EXPECT_TRUE(mascotwindow_test_peer::entries(*main)[0].news);
    EXPECT_FALSE(mascotwindow_test_peer::entries(*main)[1].news);
}

TEST_F(mainwindow, a_new_settings_file_lists_three_subjects_and_a_written_0_none)
{
    struct row {
        const char* balloon; // null: no such key
        const wchar_t* shown;
    } const rows[] = {
        {nullptr, L"4 recent(s), 5 unseen(s) @ home\n- c\n- d\n- e"},
        {"15", L"4 recent(s), 5 unseen(s) @ home\n- c\n- d\n- e"},
        {"10,0", L"4 recent(s), 5 unseen(s) @ home"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.balloon ? r.balloon : "(none)");
        // The row without the key must come first: a window saves settings when it goes, so the
        // file is empty in the first round and not later.
        if (r.balloon)
            set("(preferences)", "balloon", r.balloon);
        else
            ASSERT_TRUE(setting::current().sections().empty());
        auto main = createmainwindow();
        results pass;
        pass.add("home", 4, {"a", "b", "c", "d", "e"});
        pass.send(*main, 4, 5);
        // In the first round the About balloon is up when the result arrives; the result must
        // replace its text, not follow it.
        EXPECT_EQ(iconwindow_test_peer::tips(*main).shown(), r.shown);
    }
}

TEST_F(mainwindow, a_fetch_error_says_why_on_the_line_under_it)
{
    set("(mascot)", "tray", "0");
    auto main = createmainwindow();
    using k = failure::kind;
    // The status word and a bracketed code are taken off a refusal and the rest is shown; -ERR
    // leaves nothing, so a general sentence stands in. Server text is read as UTF-8: the bytes c3
    // a9 are one letter. The narrow literal is split after them, because the c that follows would
    // count as another hex digit.
    struct row {
        failure failed;
        const wchar_t* reason; // null: no line
    } const rows[] = {
        {{k::refused, "NO [AUTHENTICATIONFAILED] Authentication failed."},
         L"Name or password refused: Authentication failed."},
        {{k::refused, "-ERR"}, L"User name or password refused."},
        {{k::refused, "NO \xc3\xa9"
                      "chec"},
         L"Name or password refused: \u00e9"
         L"chec"},
        {{k::certificate, "invalid host"}, L"The server's certificate could not be verified."},
        {{k::unreachable, "winsock error #11001"}, L"The server could not be reached."},
        {{k::unreachable, "winsock error #10061"}, L"The server could not be reached."},
        {{k::no_answer, "Timed out"}, L"The server did not answer in time."},
        {{k::closed, "connection closed by server"}, L"The server closed the connection."},
        {{k::scheme, "invalid scheme"}, L"The server address is not a mailbox address."},
        {{k::handshake, "SSPI error #0x80090308"}, L"The secure connection could not be set up."},
        {{k::other, "SSPI error #0x80090321"}, L"SSPI error #0x80090321"},
        {{}, nullptr},
    };
    results pass;
    mailbox_snapshot& work = pass.add("work", -1, {});
    for (const row& r : rows) {
        // `work` refers to the box kept in `pass`, so setting the failure here changes what the
        // next send copies. The new result of the same mailbox replaces the old one, which keeps
        // the text to a single error.
        work.failure = r.failed;
        pass.send(*main, 0, 0);
        std::wstring expected = L"A fetch error occurred. @ work";
        if (r.reason) expected += L"\n" + std::wstring(r.reason);
        EXPECT_EQ(iconwindow_test_peer::tips(*main).shown(), expected) << r.failed.detail;
    }

    // A server that says a lot gets one line, cut to the balloon's width.
    work.failure = {failure::kind::refused, "NO " + std::string(300, 'x')};
    pass.send(*main, 0, 0);
    std::wstring shown = iconwindow_test_peer::tips(*main).shown();
    std::wstring head = L"A fetch error occurred. @ work\nName or password refused: x";
    EXPECT_EQ(shown.substr(0, head.size()), head) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), L"x...");
    EXPECT_LT(shown.size(), head.size() + 200);
}

TEST_F(mainwindow, tabs_in_a_subject_become_spaces)
{
    set("(mascot)", "tray", "0");
    set("(preferences)", "balloon", "10,1");
    auto main = createmainwindow();
    results pass;
    pass.add("home", 1, {"a\tb"});
    pass.send(*main, 1, 1);
    EXPECT_EQ(iconwindow_test_peer::tips(*main).shown(), L"1 recent(s), 1 unseen(s) @ home\n- a b");
}

TEST_F(mainwindow, display_time_zero_announces_failures_only)
{
    set("(mascot)", "tray", "0");
    set("(preferences)", "balloon", "0,3");
    auto main = createmainwindow();
    results news;
    news.add("home", 2, {"a", "b"});
    news.send(*main, 2, 2);
    EXPECT_FALSE(IsWindowVisible(iconwindow_test_peer::tips(*main).hwnd()));
    EXPECT_TRUE(mascotwindow_test_peer::entries(*main).empty() ||
                mascotwindow_test_peer::entries(*main)[0].text.empty());

    results failed;
    failed.add("work", -1, {});
    failed.send(*main, 0, 0);
    EXPECT_EQ(iconwindow_test_peer::tips(*main).shown(), L"A fetch error occurred. @ work");
    EXPECT_TRUE(IsWindowVisible(iconwindow_test_peer::tips(*main).hwnd()));
}

TEST_F(mainwindow, results_add_up_within_the_display_time_and_replace_after_it)
{
    set("(mascot)", "tray", "0");
    set("(preferences)", "balloon", "1,0");
    // One second of display time and no subjects, so the balloon has one heading line for each
    // mailbox with news and the wait below stays short.
    auto main = createmainwindow();
    results pass;
    mailbox_snapshot& home = pass.add("home", 1, {"a"});
    mailbox_snapshot& work = pass.add("work", 2, {"b", "c"});
    pass.send(*main, 1, 1, {&home});
    // The unseen total of 3 covers both mailboxes; the balloon counts by mailbox, so work shows 2.
    pass.send(*main, 2, 3, {&work});
    EXPECT_EQ(iconwindow_test_peer::tips(*main).shown(), L"1 recent(s), 1 unseen(s) @ home\n"
                                                         L"2 recent(s), 2 unseen(s) @ work");
    // A later result of the same mailbox replaces its lines.
    home.recent = 0;
    pass.send(*main, 0, 3, {&home});
    EXPECT_EQ(iconwindow_test_peer::tips(*main).shown(), L"2 recent(s), 2 unseen(s) @ work");

    // After a second of silence the old lines are gone.
    Sleep(1200);
    home.recent = 1;
    pass.send(*main, 1, 3, {&home});
    EXPECT_EQ(iconwindow_test_peer::tips(*main).shown(), L"1 recent(s), 1 unseen(s) @ home");
}

TEST_F(mainwindow, the_context_menu_is_menu_one_with_its_default_item)
{
    set("(mascot)", "tray", "0");
    auto main = createmainwindow();
    HMENU menu = mascotwindow_test_peer::menu(*main);
    // Sign in again (13) is there until its command, which the program adds, hides it.
    const UINT ids[] = {1, 2, 0, 10, 12, 11, 13, 0, 90, 99}; // 0: separator
    ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(std::size(ids)));
    for (int i = 0; i < GetMenuItemCount(menu); ++i) EXPECT_EQ(GetMenuItemID(menu, i), ids[i]) << i;
    // GMDI_USEDISABLED finds the default item even when it is disabled; FALSE asks for its id and
    // not its position.
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, GMDI_USEDISABLED), 2u);
    wchar_t text[64];
    GetMenuStringW(menu, 99, text, 64, MF_BYCOMMAND);
    EXPECT_STREQ(text, L"E&xit");
    GetMenuStringW(menu, 13, text, 64, MF_BYCOMMAND);
    EXPECT_STREQ(text, L"Sign &in again...");
    expect_the_menu_holds_its_texts(*main);
}

TEST_F(mainwindow, the_colour_key_leaves_only_the_picture_on_screen)
{
    set("(preferences)", "icon", "64");
    set("(mascot)", "tray", "0");
    // Away from where the other tests of this display put their windows.
    RECT desktop = frame(GetDesktopWindow());
    std::string monitor = std::to_string(desktop.right - desktop.left) + "," +
                          std::to_string(desktop.bottom - desktop.top);
    set("(mascot)", "position", ("1003,701," + monitor + ",0").c_str());
    mascotwindow main;
    auto corner = [&] {
        // Painted at once and the queue emptied, so that the screen is read after the window has
        // drawn.
        RedrawWindow(main.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        pump();
        HDC screen = GetDC(nullptr);
        // One pixel in from the corner at 1003,701, where the 64 pixel picture leaves the
        // background bare; the next reading is 32 pixels in, at 1035,733, the centre.
        COLORREF pixel = GetPixel(screen, 1004, 702);
        COLORREF centre = GetPixel(screen, 1035, 733);
        ReleaseDC(nullptr, screen);
        return std::pair{pixel, centre};
    };
    auto [keyed, picture] = corner();
    EXPECT_NE(keyed, RGB(255, 0, 255));
    EXPECT_NE(picture, RGB(255, 0, 255));
    EXPECT_NE(picture, keyed); // the icon is drawn over the transparent background

    // Without the key the magenta background would show: the reading above is real.
    SetLayeredWindowAttributes(main.hwnd(), 0, 255, LWA_ALPHA);
    EXPECT_EQ(corner().first, RGB(255, 0, 255));
}

TEST_F(mainwindow, a_restarted_shell_gets_the_tray_icon_back_only_in_tray_mode)
{
    set("(mascot)", "tray", "1");
    auto main = createmainwindow();
    ASSERT_TRUE(main->traymode());
    // Modifying answers whether the notification area holds the icon.
    auto present = [&] {
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        // The shell knows an icon by its window and id; the id stays 0 here, the same as the
        // window's own.
        data.hWnd = main->hwnd();
        data.uFlags = NIF_ICON;
        data.hIcon = iconwindow_test_peer::icon(*main).icon();
        return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
    };
    // A registered message has the same number throughout the session, so sending it to the window
    // passes for the shell's own broadcast.
    const UINT restarted = RegisterWindowMessageW(L"TaskbarCreated");
    ASSERT_TRUE(present());
    main->notifyicon(false); // what a shell restart does to it
    ASSERT_FALSE(present());
    SendMessageW(main->hwnd(), restarted, 0, 0);
    EXPECT_TRUE(present());

    main->settray(false);
    EXPECT_FALSE(present());
    SendMessageW(main->hwnd(), restarted, 0, 0);
    EXPECT_FALSE(present());
}

TEST_F(mainwindow, a_left_press_on_the_mascot_starts_the_system_move)
{
    set("(mascot)", "tray", "0");
    auto main = createmainwindow();
    auto summary = std::make_shared<probe>();
    main->addcommand(2, summary);
    // The handler posts the move command instead of running it, so it can be picked out of the
    // queue below.
    SendMessageW(main->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // Taken off the queue: the move loop itself would wait for the real mouse.
    MSG move{};
    ASSERT_TRUE(PeekMessageW(&move, main->hwnd(), WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE));
    // HTCAPTION in the low bits makes it a move by mouse, as if a title bar had been pressed:
    // 0xF010 + 2 = 0xF012.
    EXPECT_EQ(move.wParam, static_cast<WPARAM>(SC_MOVE | HTCAPTION));
    pump();
    EXPECT_EQ(summary->runs, 0);
}

// The system may destroy the window before the program does, for example at the end of a
// session: the mode is saved as it was, the tray icon goes and the loop ends with 0.
TEST_F(mainwindow, a_window_destroyed_under_the_program_saves_its_mode_and_ends_the_loop)
{
    for (const char* tray : {"0", "1"}) {
        set("(mascot)", "tray", tray);
        auto main = createmainwindow();
        ASSERT_EQ(main->traymode(), *tray == '1');
        // Kept, since main forgets its handle once the window is destroyed, and the shell is asked
        // about the old one.
        HWND native = main->hwnd();
        ASSERT_TRUE(DestroyWindow(native));
        EXPECT_EQ(main->hwnd(), nullptr);
        // Destruction must not pass for a return to the mascot: a window that was in the tray
        // saves 1.
        EXPECT_EQ(get("(mascot)", "tray"), tray);
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof data;
        data.hWnd = native;
        EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data)) << tray;
        MSG quit;
        // Taken off the queue, so the second round has to find a quit message of its own.
        ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << tray;
        EXPECT_EQ(quit.wParam, 0u);
    }
}

// A notification area that refuses the icon (here: one of that id is there already) must
// not leave a hidden window without an icon, which nobody could reach.
TEST_F(mainwindow, a_refused_tray_icon_leaves_the_mascot_visible)
{
    set("(mascot)", "tray", "0");
    auto main = createmainwindow();
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = main->hwnd();
    data.uFlags = NIF_ICON;
    data.hIcon = iconwindow_test_peer::icon(*main).icon();
    // The icon added here has the window's handle and the id 0 that the window itself uses, so its
    // own attempt is refused as a duplicate.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    ShowWindow(main->hwnd(), SW_HIDE);

    main->settray(true);
    EXPECT_FALSE(main->traymode());
    EXPECT_FALSE(main->intray());
    EXPECT_FALSE(main->trayawaited()) << "a refusal is final, unlike a time-out";
    EXPECT_EQ(iconwindow_test_peer::icon(*main).size(),
              iconwindow_test_peer::icon(*main).iconsize());
    Shell_NotifyIconW(NIM_DELETE, &data);
}

namespace {
// A shell that is still starting: adding and modifying the icon time out while `starting`.
struct starting_shell {
    // Static, because the window takes a plain function with no object behind it. The values
    // outlast a test, so a test has to set them before use.
    static inline bool starting = true;
    static inline int asked = 0;
    static BOOL WINAPI call(DWORD message, PNOTIFYICONDATAW data)
    {
        if (starting && (message == NIM_ADD || message == NIM_MODIFY)) {
            asked += message == NIM_ADD;
            // The error code makes the difference: a time-out is tried again, while a refusal ends
            // the attempt.
            SetLastError(ERROR_TIMEOUT);
            return FALSE;
        }
        return Shell_NotifyIconW(message, data);
    }
};
} // namespace

// Tray mode waits for the shell from a timer, so the thread goes on with its messages; the
// mascot stays on the desktop meanwhile, and the mode saved is the tray's.
TEST_F(mainwindow, a_starting_shell_is_asked_again_from_a_timer)
{
    set("(mascot)", "tray", "0");
    auto main = createmainwindow();
    const window::timer& retry = iconwindow_test_peer::retry(*main);
    starting_shell::starting = true;
    starting_shell::asked = 0;
    // Put in after creation in mascot mode, so the first request it sees comes from settray below.
    iconwindow_test_peer::shell(*main, starting_shell::call);

    main->settray(true);
    EXPECT_FALSE(main->traymode());
    EXPECT_FALSE(main->intray());
    EXPECT_TRUE(main->trayawaited());
    EXPECT_TRUE(timer_test_peer::armed(retry));
    // settray asks once itself; the further requests come from the timer, which runs while
    // pump_until handles messages.
    EXPECT_EQ(starting_shell::asked, 1);
    ASSERT_TRUE(pump_until([] { return starting_shell::asked >= 3; }))
        << "waited for the timer to ask the shell twice more; it asked " << starting_shell::asked
        << " time(s) in all";
    EXPECT_FALSE(main->traymode());
    main->saveposition();
    EXPECT_EQ(get("(mascot)", "tray"), "1");

    // Back to the mascot before the shell came up: nothing asks any more.
    main->settray(false);
    EXPECT_FALSE(main->trayawaited());
    EXPECT_FALSE(timer_test_peer::armed(retry));
    main->saveposition();
    EXPECT_EQ(get("(mascot)", "tray"), "0");

    main->settray(true);
    ASSERT_TRUE(main->trayawaited());
    starting_shell::starting = false;
    ASSERT_TRUE(pump_until([&] { return main->traymode(); }))
        << "waited for tray mode once the shell took icons";
    EXPECT_TRUE(main->intray());
    EXPECT_FALSE(main->trayawaited());
    EXPECT_FALSE(timer_test_peer::armed(retry));
    EXPECT_EQ(iconwindow_test_peer::icon(*main).size(), GetSystemMetrics(SM_CXSMICON));
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = main->hwnd();
    data.uFlags = NIF_ICON;
    data.hIcon = iconwindow_test_peer::icon(*main).icon();
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data)) << "the notification area holds the icon";
}

namespace {
// The console display state as the system announces it to a registered window.
void display(HWND target, DWORD state)
{
    // POWERBROADCAST_SETTING ends in a data array declared with one byte; `rest` makes sure that
    // the four bytes of the state have room behind the head.
    struct {
        POWERBROADCAST_SETTING head;
        BYTE rest[sizeof(DWORD)];
    } message{};
    // GUID_CONSOLE_DISPLAY_STATE
    message.head.PowerSetting = {
        0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
    message.head.DataLength = sizeof state;
    CopyMemory(message.head.Data, &state, sizeof state);
    SendMessageW(target, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE,
                 reinterpret_cast<LPARAM>(&message));
}
} // namespace

// Nobody sees the picture while the session is locked or the display is off: the animation
// timer stops on the frame shown and runs on only when both are back.
TEST_F(mainwindow, the_animation_rests_while_the_session_is_locked_or_the_display_off)
{
    set("(mascot)", "tray", "0");
    auto main = createmainwindow();
    HWND hwnd = main->hwnd();
    results pass;
    pass.add("home", 1, {"a"});
    pass.send(*main, 1, 1);
    // Moves to frame 1, so that a restart at frame 0 would show in the checks below.
    main->wakeup(*main);
    ASSERT_EQ(iconwindow_test_peer::icon(*main).current(), 1);
    ASSERT_TRUE(timer_test_peer::armed(*main));

    struct step {
        const char* what;
        std::function<void()> send;
        bool armed;
    };
    // Each step builds on the ones before. The unlock in the third leaves the timer off, as the
    // display is still dark; a dimmed display counts as visible, so the fourth starts it. A logon
    // is not an unlock and changes nothing.
    const step steps[] = {
        {"lock", [&] { SendMessageW(hwnd, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0); }, false},
        {"display off", [&] { display(hwnd, 0); }, false},
        {"unlock, display still off",
         [&] { SendMessageW(hwnd, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0); }, false},
        {"display dimmed", [&] { display(hwnd, 2); }, true},
        {"another session's logon",
         [&] { SendMessageW(hwnd, WM_WTSSESSION_CHANGE, WTS_SESSION_LOGON, 0); }, true},
        {"display off again", [&] { display(hwnd, 0); }, false},
        {"display on", [&] { display(hwnd, 1); }, true},
    };
    for (const step& s : steps) {
        s.send();
        EXPECT_EQ(timer_test_peer::armed(*main), s.armed) << s.what;
        EXPECT_EQ(iconwindow_test_peer::resting(*main), !s.armed) << s.what;
        // The frame shown stays where it was: resting neither steps nor restarts it.
        EXPECT_EQ(iconwindow_test_peer::icon(*main).current(), 1) << s.what;
        EXPECT_EQ(iconwindow_test_peer::icon(*main).sequence(), iconwindow::unseen) << s.what;
    }

    // A new state while locked shows its first frame and waits there.
    SendMessageW(hwnd, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
    results quiet;
    quiet.add("home", 0, {});
    quiet.send(*main, 0, 0);
    EXPECT_EQ(iconwindow_test_peer::icon(*main).sequence(), iconwindow::nomail);
    EXPECT_EQ(iconwindow_test_peer::icon(*main).current(), 0);
    EXPECT_FALSE(timer_test_peer::armed(*main));
    SendMessageW(hwnd, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
    // Unlocking starts the timer for the new sequence, though that was chosen while the animation
    // rested.
    EXPECT_TRUE(timer_test_peer::armed(*main));
    EXPECT_EQ(iconwindow_test_peer::tips(*main).tip().shown(), L"0 recent(s), 0 unseen(s)");
}

TEST_F(mainwindow, suspend_and_resume_run_their_commands)
{
    set("(mascot)", "tray", "0");
    auto main = createmainwindow();
    auto suspend = std::make_shared<probe>();
    auto resume = std::make_shared<probe>();
    main->addcommand(102, suspend);
    main->addcommand(103, resume);
    // The counts add up over the rows. Both resume events run command 103, and Windows can send
    // both after one sleep, so the command has to bear being run twice; a change of power status
    // runs neither.
    const struct {
        WPARAM event;
        int suspends, resumes;
    } events[] = {
        {PBT_APMSUSPEND, 1, 0},
        {PBT_APMRESUMEAUTOMATIC, 1, 1},
        {PBT_APMRESUMESUSPEND, 1, 2},
        {PBT_APMPOWERSTATUSCHANGE, 1, 2},
    };
    for (const auto& e : events) {
        SendMessageW(main->hwnd(), WM_POWERBROADCAST, e.event, 0);
        EXPECT_EQ(suspend->runs, e.suspends) << e.event;
        EXPECT_EQ(resume->runs, e.resumes) << e.event;
    }
}

namespace {
// The share of the pixels of `rect` that the screen shows in `colour`.
double share_of(RECT rect, COLORREF colour)
{
    int width = rect.right - rect.left, height = rect.bottom - rect.top, same = 0;
    HDC screen = GetDC(nullptr);
    // The pixels are copied off the screen in one go, so the count is taken from a single moment
    // and not from a picture that changes under it.
    HDC copy = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ before = SelectObject(copy, picture);
    BitBlt(copy, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // Each match adds 1: 150 matches in a 20 by 10 rectangle give 150 / 200 = 0.75.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) same += GetPixel(copy, x, y) == colour;
    SelectObject(copy, before);
    DeleteObject(picture);
    DeleteDC(copy);
    ReleaseDC(nullptr, screen);
    return width > 0 && height > 0 ? static_cast<double>(same) / (width * height) : 0;
}
} // namespace

TEST_F(mainwindow, the_first_hover_shows_the_counts_beside_any_balloon)
{
    struct row {
        const char* what;
        bool first_start;
        int recent; // a fetch result before the hover; -1 none
        const wchar_t* tip;
        bool balloon;
    } const rows[] = {
        {"a new settings file, the About balloon up", true, -1, L"0 recent(s), 0 unseen(s)", true},
        {"a fetch result with its balloon up", false, 2, L"2 recent(s), 2 unseen(s)", true},
        {"no balloon", false, -1, L"0 recent(s), 0 unseen(s)", false},
    };
    int step = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Removes the mode that the window of the round before has saved; where a first start is
        // wanted, the key stays absent.
        setting::current().storage("(mascot)")->erase("tray");
        if (!r.first_start) set("(mascot)", "tray", "0");
        auto main = createmainwindow();
        if (r.recent >= 0) {
            results pass;
            pass.add("home", r.recent, {"a", "b"});
            pass.send(*main, r.recent, 2);
        }
        HWND tip = iconwindow_test_peer::tips(*main).tip().hwnd();
        HWND balloon = iconwindow_test_peer::tips(*main).hwnd();
        ASSERT_EQ(IsWindowVisible(balloon) != FALSE, r.balloon);
        ASSERT_FALSE(IsWindowVisible(tip));

        // The system takes a move to the spot it last saw the pointer at for no move at
        // all: each hover comes to a spot of its own.
        RECT place = frame(main->hwnd());
        ++step;
        ASSERT_TRUE(pointto(place.left - 200, place.top + 300 + step));
        pump();
        // Coming from outside, the pointer stops near the centre, shifted by the step: 1 pixel in
        // the first round, 2 in the second.
        ASSERT_TRUE(
            pointto((place.left + place.right) / 2 - step, (place.top + place.bottom) / 2 - step));
        // A tooltip opens by a timer after the pointer has rested for a while, so messages have to
        // be handled meanwhile.
        ASSERT_TRUE(pump_until([&] { return IsWindowVisible(tip) != FALSE; }))
            << "the status tooltip did not show within 10 s of the pointer coming to rest";
        EXPECT_EQ(iconwindow_test_peer::tips(*main).tip().shown(), r.tip);

        // What the screen shows: the tip's own face, and the balloon whole beside it.
        pump();
        RECT face = frame(tip), common;
        InflateRect(&face, -3, -3);
        // More than half must be the tooltip background; the letters take up part of the rest.
        EXPECT_GT(share_of(face, GetSysColor(COLOR_INFOBK)), 0.5);
        if (r.balloon) {
            RECT whole = frame(balloon), shown = frame(tip);
            EXPECT_TRUE(IsWindowVisible(balloon));
            EXPECT_FALSE(IntersectRect(&common, &whole, &shown))
                << "tip " << shown.left << ',' << shown.top << " balloon " << whole.left << ','
                << whole.top << ',' << whole.right << ',' << whole.bottom;
        }
        // Leads the pointer away before this window goes, so that the next one does not open under
        // it; 400 instead of 300 keeps the spot a new one.
        ASSERT_TRUE(pointto(place.left - 200, place.top + 400 + step));
        pump();
    }
}
