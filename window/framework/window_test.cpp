#include "window/framework/window.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "text/win32error.h"
#include "window/framework/dpi.h"
#include "window/framework/menuicon.h"
#include "window/framework/test_pump.h"
#include "window/framework/test_shownmenu.h"
#include "window/framework/test_window_peer.h"

namespace {
// Counts its runs and reports fixed state bits, so a test can tell whether a command was allowed
// to execute.
struct probe : window::command {
    explicit probe(UINT bits = 0, int icon = 0) : command(icon), bits(bits) {}
    void execute(window&) override { ++runs; }
    UINT state(window&) override { return bits; }
    UINT bits;
    int runs = 0;
};

struct thrower : window::command {
    void execute(window&) override { throw std::runtime_error("command failed"); }
};

// A top-level window that records what the framework calls.
struct recorder : appwindow {
    LRESULT dispatch(UINT message, WPARAM wparam, LPARAM lparam) override
    {
        // WM_APP stands for a failing handler; WM_APP + 1 gives a distinct answer that proves the
        // window still responds afterwards.
        if (message == WM_APP) throw std::runtime_error("handler failed");
        if (message == WM_APP + 1) return 42;
        return appwindow::dispatch(message, wparam, lparam);
    }
    void ondestroy() override { ++destroyed; }
    void onpaint(HDC) override
    {
        // Counted before the throw, so the test can tell a paint that failed from one that never
        // came.
        ++painted;
        throw std::runtime_error("paint failed");
    }
    void ontopmost(bool flag) override { topmost_seen.push_back(flag); }
    int destroyed = 0;
    int painted = 0;
    std::vector<bool> topmost_seen;
};

// How long the timer tests wait for a tick; only a hang should reach it.
constexpr DWORD patience = 20000;

// Empties the queue without waiting: messages that arrive after the last PeekMessageW stay for the
// next call.
void pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

LRESULT send_command(HWND hwnd, WPARAM wparam, LPARAM lparam = 0)
{
    return SendMessageW(hwnd, WM_COMMAND, wparam, lparam);
}
} // namespace

TEST(commands, replacing_a_command_keeps_its_first_place)
{
    appwindow w;
    auto first = std::make_shared<probe>();
    auto other = std::make_shared<probe>();
    auto second = std::make_shared<probe>();
    w.addcommand(5, first);
    w.addcommand(6, other);
    // Id 5 is already in the table, so its entry is overwritten and the size stays 2.
    w.addcommand(5, second);

    ASSERT_EQ(window_test_peer::commands(w).size(), 2u);
    EXPECT_EQ(window_test_peer::commands(w)[0].id, 5);
    EXPECT_EQ(window_test_peer::commands(w)[0].cmd, second);
    EXPECT_EQ(window_test_peer::commands(w)[1].id, 6);
    // Only the local pointer is left once the table has dropped its own.
    EXPECT_EQ(first.use_count(), 1) << "the replaced command is released";

    // MAKEWPARAM takes the low word first, so the id 5 sits in the high word.
    send_command(w.hwnd(), MAKEWPARAM(0, 5));
    EXPECT_EQ(first->runs, 0);
    EXPECT_EQ(second->runs, 1);

    // A null command is accepted and keeps the entry, so running id 6 has to cope with an empty
    // pointer.
    w.addcommand(6, nullptr);
    send_command(w.hwnd(), MAKEWPARAM(0, 6));
    EXPECT_EQ(other->runs, 0) << "an emptied entry runs nothing";
    send_command(w.hwnd(), MAKEWPARAM(0, 7)); // unknown: nothing happens
}

TEST(commands, only_the_high_word_of_a_lparam_0_message_names_a_command)
{
    struct row {
        const char* what;
        WPARAM wparam;
        bool child_lparam;
        int runs;
    };
    const row rows[] = {
        {"command 1 in the high word", MAKEWPARAM(0, 1), false, 1},
        {"id 1 in the low word (a menu item or accelerator)", MAKEWPARAM(1, 0), false, 0},
        {"command 1 from a control (lparam set)", MAKEWPARAM(0, 1), true, 0},
        {"high word 1 with a low word too", MAKEWPARAM(3, 1), false, 1},
    };
    appwindow w;
    // A real child handle serves as the lparam that marks a message as coming from a control. The
    // parent destroys it at the end.
    HWND control = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD, 0, 0, 1, 1, w.hwnd(), nullptr,
                                   nullptr, nullptr);
    ASSERT_TRUE(control);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh probe replaces the last one in each round, so the count starts at 0 for every
        // row.
        auto cmd = std::make_shared<probe>();
        w.addcommand(1, cmd);
        send_command(w.hwnd(), r.wparam, r.child_lparam ? reinterpret_cast<LPARAM>(control) : 0);
        EXPECT_EQ(cmd->runs, r.runs);
    }
}

TEST(commands, disabled_state_blocks_execution_from_every_source)
{
    struct row {
        UINT bits;
        bool runs;
    };
    const row rows[] = {{0, true}, {1, false}, {2, false}, {3, false}, {8, true}, {0x80, true}};
    appwindow w;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bits);
        auto cmd = std::make_shared<probe>(r.bits);
        w.addcommand(1, cmd);
        w.oncommand(1);
        send_command(w.hwnd(), MAKEWPARAM(0, 1));
        PostMessageW(w.hwnd(), WM_COMMAND, MAKEWPARAM(0, 1), 0);
        pump();
        EXPECT_EQ(cmd->runs, r.runs ? 3 : 0);
    }
}

TEST(commands, a_command_that_replaces_itself_lives_until_it_returns)
{
    struct selfreplacing : window::command {
        explicit selfreplacing(bool& alive) : alive(alive) {}
        void execute(window& w) override
        {
            // This drops the table's reference to the object whose execute is running. It survives
            // only if the caller holds a reference of its own during the call.
            w.addcommand(1, std::make_shared<probe>());
            alive = !self.expired();
        }
        std::weak_ptr<selfreplacing> self;
        bool& alive;
    };
    appwindow w;
    bool alive = false;
    auto cmd = std::make_shared<selfreplacing>(alive);
    // A weak pointer observes the lifetime without prolonging it; a shared one would keep the
    // object alive for good.
    cmd->self = cmd;
    // Moving leaves the table with the only owning reference, without which the test would prove
    // nothing.
    w.addcommand(1, std::move(cmd));
    send_command(w.hwnd(), MAKEWPARAM(0, 1));
    EXPECT_TRUE(alive);
}

TEST(menus, updatemenu_sets_state_bits_and_icons_of_registered_items_only)
{
    appwindow w;
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING | MF_CHECKED, 1, L"Fetch");   // command state 3
    AppendMenuW(menu, MF_STRING | MF_CHECKED, 2, L"Summary"); // command state 0
    AppendMenuW(menu, MF_STRING | MF_CHECKED, 3, L"Unbound"); // no command
    AppendMenuW(menu, MF_STRING, 4, L"Always on top");        // command state 8
    // The default mark is a state bit outside the mask 0x8b, so it shows whether updatemenu
    // preserves the bits it does not manage.
    SetMenuDefaultItem(menu, 2, FALSE);
    auto disabled = std::make_shared<probe>(3);
    w.addcommand(1, disabled);
    w.addcommand(2, std::make_shared<probe>(0));
    // 0x8b is the sum of the three command states: 3 disabled, 8 checked and 0x80 highlighted.
    w.addcommand(4, std::make_shared<probe>(8 | 0x4000)); // bits outside 0x8b are dropped
    w.updatemenu(menu);

    auto state = [&](UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND); };
    EXPECT_EQ(state(1) & (MF_GRAYED | MF_DISABLED), UINT(MF_GRAYED | MF_DISABLED));
    EXPECT_EQ(state(2) & MF_CHECKED, 0u) << "stale bits are cleared";
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), 2u) << "other state bits are kept";
    EXPECT_EQ(state(3) & MF_CHECKED, UINT(MF_CHECKED)) << "unregistered items are left alone";
    // Comparing the whole state, not just one bit, also proves that 0x4000 was not passed on.
    EXPECT_EQ(state(4), UINT(MF_CHECKED));

    // A grayed item whose id arrives anyway is still not run.
    send_command(w.hwnd(), MAKEWPARAM(0, 1));
    EXPECT_EQ(disabled->runs, 0);
    DestroyMenu(menu);
}

namespace {
// The menu's items top down: the text of each, "*" after a default one, "-" for a separator.
std::wstring items_of(HMENU menu)
{
    std::wstring all;
    for (int position = 0; position < GetMenuItemCount(menu); ++position) {
        wchar_t text[64] = L"";
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
        item.dwTypeData = text;
        item.cch = 64;
        GetMenuItemInfoW(menu, position, TRUE, &item);
        all += (item.fType & MFT_SEPARATOR) ? L"-" : text;
        if (item.fState & MFS_DEFAULT) all += L"*";
        all += L"|";
    }
    return all;
}
} // namespace

TEST(menus, a_hidden_item_leaves_the_menu_and_comes_back_in_its_place)
{
    appwindow w;
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, L"&First");
    AppendMenuW(menu, MF_STRING, 2, L"&Second");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | MF_CHECKED, 3, L"&Third");
    AppendMenuW(menu, MF_STRING, 4, L"F&ourth");
    SetMenuDefaultItem(menu, 3, FALSE);
    auto first = std::make_shared<probe>(), third = std::make_shared<probe>(),
         fourth = std::make_shared<probe>();
    w.addcommand(1, first);
    w.addcommand(3, third);
    w.addcommand(4, fourth);

    struct step {
        UINT first, third, fourth;
        const wchar_t* shown;
    } const steps[] = {
        {0, 0, 0, L"&First|&Second|-|&Third*|F&ourth|"},
        {window::command::hidden, 0, 0, L"&Second|-|&Third*|F&ourth|"},
        {window::command::hidden, window::command::hidden, 0, L"&Second|-|F&ourth|"},
        {window::command::hidden, window::command::hidden, window::command::hidden, L"&Second|-|"},
        {window::command::hidden, window::command::hidden, window::command::hidden, L"&Second|-|"},
        {0, window::command::hidden, 0, L"&First|&Second|-|F&ourth|"},
        {0, 0, window::command::hidden, L"&First|&Second|-|&Third*|"},
        {0, window::command::checked, 0, L"&First|&Second|-|&Third*|F&ourth|"},
    };
    for (const step& s : steps) {
        first->bits = s.first;
        third->bits = s.third;
        fourth->bits = s.fourth;
        w.updatemenu(menu);
        EXPECT_EQ(items_of(menu), s.shown);
    }
    EXPECT_EQ(GetMenuState(menu, 3, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED))
        << "an item put back takes its command's state";

    // A hidden item's id that arrives anyway is not run.
    first->bits = window::command::hidden;
    send_command(w.hwnd(), MAKEWPARAM(0, 1));
    EXPECT_EQ(first->runs, 0);
    DestroyMenu(menu);
}

TEST(menus, every_item_gets_a_picture_place_and_commands_their_icon_once)
{
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, L"With icon");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, 2, L"Without icon");
    AppendMenuW(menu, MF_STRING, 3, L"Unbound");
    auto bitmap = [&](UINT position) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_BITMAP;
        GetMenuItemInfoW(menu, position, TRUE, &item);
        return item.hbmpItem;
    };
    appwindow w;
    w.addcommand(1, std::make_shared<probe>(0, -4));
    w.addcommand(2, std::make_shared<probe>(0, 0));
    w.updatemenu(menu);
    // Drawn by the window, so that the icon keeps its transparency; every item has the
    // place, so that all texts start and end alike.
    EXPECT_EQ(bitmap(0), HBMMENU_CALLBACK);
    EXPECT_EQ(bitmap(1), nullptr) << "a separator has no picture";
    EXPECT_EQ(bitmap(2), HBMMENU_CALLBACK);
    EXPECT_EQ(bitmap(3), HBMMENU_CALLBACK);
    auto& icons = window_test_peer::menuicons(w);
    ASSERT_EQ(icons.size(), 1u);
    HICON given = icons[0].icon.get();
    w.updatemenu(menu);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].icon.get(), given) << "an item that has its icon keeps it";

    MEASUREITEMSTRUCT room{ODT_MENU, 0, 1, 0, 0, 0};
    EXPECT_TRUE(SendMessageW(w.hwnd(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&room)));
    SIZE expected = menuiconroom(dpi::of(w.hwnd()));
    EXPECT_EQ(room.itemWidth, static_cast<UINT>(expected.cx));
    EXPECT_EQ(room.itemHeight, static_cast<UINT>(expected.cy));
    EXPECT_GT(expected.cx, expected.cy) << "a gap between the icon and the text";
    DestroyMenu(menu);
}

TEST(menus, menuicon_loads_a_small_icon_for_the_dpi)
{
    for (UINT dots : {96u, 144u}) {
        win32::icon icon(menuicon(-4, dots));
        ASSERT_TRUE(icon);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon.get(), &info));
        win32::bitmap mask(info.hbmMask), colour(info.hbmColor);
        BITMAP bits{};
        GetObjectW(info.hbmMask, sizeof bits, &bits);
        EXPECT_EQ(bits.bmWidth, MulDiv(GetSystemMetrics(SM_CXSMICON), static_cast<int>(dots),
                                       static_cast<int>(dpi::system())));
    }
    EXPECT_EQ(menuicon(0, 96), nullptr);
    EXPECT_EQ(menuicon(-32000, 96), nullptr) << "no such shell icon";
    EXPECT_EQ(menuicon(32000, 96), nullptr) << "no such program icon";
}

TEST(menus, a_shown_menu_holds_every_text_and_draws_icons_on_its_own_background)
{
    appwindow w;
    ShowWindow(w.hwnd(), SW_SHOWNORMAL);
    HMENU menu = CreatePopupMenu();
    const wchar_t* texts[] = {L"&Short", L"A much longer item without any icon", L"E&xit"};
    AppendMenuW(menu, MF_STRING, 1, texts[0]);
    AppendMenuW(menu, MF_STRING, 2, texts[1]);
    AppendMenuW(menu, MF_STRING, 3, texts[2]);
    w.addcommand(1, std::make_shared<probe>(0, -4));
    w.addcommand(3, std::make_shared<probe>(0, -4));
    UINT dots = dpi::of(w.hwnd());
    int side = MulDiv(GetSystemMetrics(SM_CXSMICON), static_cast<int>(dots),
                      static_cast<int>(dpi::system()));
    win32::icon folder(menuicon(-4, dots));
    ASSERT_TRUE(folder);
    // Drawn with its transparency over the menu's own background, not on black.
    sample icon = painted(side, side, [&](HDC dc) {
        DrawIconEx(dc, 0, 0, folder.get(), side, side, 0, nullptr, DI_NORMAL);
    });
    auto whole = [&](const std::vector<shownitem>& shown) {
        return shown.size() == 3 &&
               std::all_of(shown.begin(), shown.end(), [&](const shownitem& i) {
                   return find(i, menutext(texts[i.id - 1], false, dots)) >= 0 &&
                          (i.id == 2 || find(i, icon) >= 0);
               });
    };
    std::vector<shownitem> items = showmenu(w, menu, {200, 200}, whole);
    ASSERT_EQ(items.size(), 3u) << "the menu never drew its texts";
    for (const shownitem& item : items) {
        SCOPED_TRACE(item.id);
        // A text the menu is too narrow for is clipped.
        long text = find(item, menutext(texts[item.id - 1], false, dots));
        EXPECT_GE(text, 0) << "the text does not show whole";
        if (item.id == 2) continue;
        long left = find(item, icon);
        ASSERT_GE(left, 0) << "the icon does not show as it looks over the menu";
        // Nothing touches the icon on its right: the text starts after a gap.
        EXPECT_GE(text, left + side + dpi::scale(3, dots));
    }
    DestroyMenu(menu);
}

TEST(menus, popup_posts_the_chosen_item_as_a_command)
{
    appwindow w;
    ShowWindow(w.hwnd(), SW_SHOWNORMAL);
    SetForegroundWindow(w.hwnd());
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 7, L"First");
    AppendMenuW(menu, MF_STRING, 8, L"Second");
    auto first = std::make_shared<probe>();
    auto second = std::make_shared<probe>();
    w.addcommand(7, first);
    w.addcommand(8, second);

    // The menu's own loop reads these keys: down twice selects "Second", Enter picks it.
    for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageW(w.hwnd(), WM_KEYDOWN, key, 0);
    // The position is packed into two signed 16-bit halves: -20 travels as 0xFFEC and must not be
    // read as 65516. The keys are queued beforehand because the call does not return until the
    // menu closes.
    EXPECT_TRUE(w.popup(menu, MAKELPARAM(-20, 40)));
    // The count is still 0 here since the message waits in the queue until pump dispatches it.
    EXPECT_EQ(second->runs, 0) << "the command arrives as a posted message";
    pump();
    EXPECT_EQ(first->runs, 0);
    EXPECT_EQ(second->runs, 1);

    // Escape closes the menu without a choice, so popup returns false.
    PostMessageW(w.hwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(w.popup(menu, MAKELPARAM(10, 10)));
    pump();
    EXPECT_EQ(first->runs + second->runs, 1) << "a dismissed menu posts no command";
    DestroyMenu(menu);
}

TEST(handlers, a_throwing_handler_returns_0_and_the_window_keeps_working)
{
    recorder w;
    auto cmd = std::make_shared<probe>();
    w.addcommand(1, std::make_shared<thrower>());
    w.addcommand(2, cmd);

    // The exception leaves dispatch before any class procedure is called, and the result is 0.
    EXPECT_EQ(SendMessageW(w.hwnd(), WM_APP, 0, 0), 0);
    // Here the exception comes from deeper down, out of a command run by oncommand.
    EXPECT_EQ(send_command(w.hwnd(), MAKEWPARAM(0, 1)), 0);
    EXPECT_EQ(SendMessageW(w.hwnd(), WM_APP + 1, 0, 0), 42);
    send_command(w.hwnd(), MAKEWPARAM(0, 2));
    EXPECT_EQ(cmd->runs, 1);

    // A paint handler that throws still leaves the window validated.
    ShowWindow(w.hwnd(), SW_SHOWNORMAL);
    InvalidateRect(w.hwnd(), nullptr, TRUE);
    UpdateWindow(w.hwnd());
    // Showing the window may already have painted it once, so the exact number of paints is left
    // open.
    EXPECT_GE(w.painted, 1);
    // A window left with an invalid region would be sent WM_PAINT again and again.
    EXPECT_FALSE(GetUpdateRect(w.hwnd(), nullptr, FALSE));
}

TEST(handlers, a_throwing_timer_wakeup_does_not_escape)
{
    struct failing : window::timer {
        void wakeup(window&) override
        {
            ++woken;
            throw std::runtime_error("wakeup failed");
        }
        int woken = 0;
    };
    appwindow w;
    failing t;
    t.arm(w, 1);
    // The wakeup runs inside DispatchMessageW, so an escaping exception would come out of this
    // call.
    ASSERT_TRUE(pump_until([&] { return t.woken == 1; }, patience));
    // The timer clears its duration before it calls wakeup, so even a failed wakeup leaves it
    // disarmed.
    EXPECT_FALSE(timer_test_peer::armed(t));
    EXPECT_EQ(SendMessageW(w.hwnd(), WM_NULL, 0, 0), 0);
}

namespace {
// Records each wakeup and its source, and arms itself again as long as `again` is above 0.
struct counting : window::timer {
    void wakeup(window& w) override
    {
        ++woken;
        source = &w;
        if (again) {
            // Lowered before arming, so the chain of wakeups ends after the requested number.
            --again;
            arm(w, 1);
        }
    }
    int woken = 0;
    int again = 0;
    window* source = nullptr;
};
} // namespace

TEST(timers, an_early_firing_rearms_for_the_rest)
{
    appwindow w;
    counting t;
    t.arm(w, 500);
    DWORD start = timer_test_peer::start(t);

    // 300 of 500 ms have passed, so the system timer is set for the remaining 200. No messages are
    // pumped up to this point, so no real tick interferes.
    timer_test_peer::elapse(t, w.hwnd(), start + 300);
    EXPECT_EQ(t.woken, 0);
    EXPECT_TRUE(timer_test_peer::armed(t));
    EXPECT_EQ(timer_test_peer::duration(t), 500u)
        << "the duration still counts from the first start";
    EXPECT_EQ(timer_test_peer::start(t), start);
    // The count still runs from the first start: 499 is 1 ms short, while counting from the
    // previous firing would give 199.
    timer_test_peer::elapse(t, w.hwnd(), start + 499);
    EXPECT_EQ(t.woken, 0);

    // Fired early near the end of a long duration, the system timer is re-armed for the
    // little that is left, not for the whole duration again. The clock is simulated: the
    // next system firing is taken as coming exactly when the duration is over.
    t.arm(w, 600000);
    // The id is the address of the timer base, which can differ from that of the derived object,
    // hence the cast before the conversion.
    const auto id = reinterpret_cast<UINT_PTR>(static_cast<window::timer*>(&t));
    // 600000 - 599900 leaves 100 ms for the real system timer.
    timer_test_peer::elapse(t, w.hwnd(), timer_test_peer::start(t) + 599900);
    EXPECT_EQ(t.woken, 0);
    bool fired = false;
    DWORD begin = GetTickCount();
    // The limit of 20 seconds lies far below the full 600 seconds, so a timer re-armed for the
    // whole duration cannot fire in time and fails the test.
    while (!fired && GetTickCount() - begin < 20000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The tick is intercepted instead of dispatched. Its real tick count would lie far
            // short of 600000 ms after the start, and the timer would only re-arm.
            if (msg.message == WM_TIMER && msg.wParam == id) {
                fired = true;
                timer_test_peer::elapse(t, msg.hwnd, timer_test_peer::start(t) + 600000);
            } else {
                DispatchMessageW(&msg);
            }
        }
    }
    ASSERT_TRUE(fired) << "the system timer was not re-armed for the rest";
    EXPECT_EQ(t.woken, 1);
    EXPECT_EQ(t.source, &w);
    EXPECT_FALSE(timer_test_peer::armed(t));
}

TEST(timers, an_expired_timer_is_disarmed_before_wakeup_and_may_rearm)
{
    appwindow w;
    counting t;
    // One simulated firing and two real ones give the 3 wakeups expected below.
    t.again = 2;
    t.arm(w, 10000);
    // An elapsed time equal to the duration counts as expired; only a smaller one re-arms.
    timer_test_peer::elapse(t, w.hwnd(), timer_test_peer::start(t) + 10000);
    EXPECT_EQ(t.woken, 1);
    EXPECT_TRUE(timer_test_peer::armed(t)) << "re-armed by its wakeup";
    ASSERT_TRUE(pump_until([&] { return t.woken == 3; }, patience));
    EXPECT_FALSE(timer_test_peer::armed(t));

    // The duration is 0 by now, so elapse returns before it looks at the tick count.
    timer_test_peer::elapse(t, w.hwnd(), timer_test_peer::start(t) + 100000);
    EXPECT_EQ(t.woken, 3) << "a disarmed timer ignores a late firing";
}

TEST(timers, arming_0_disarms_and_destruction_stops_the_system_timer)
{
    appwindow w;
    counting t;
    t.arm(w, 50000);
    t.arm(w, 0);
    EXPECT_FALSE(timer_test_peer::armed(t));
    // KillTimer fails when no timer with that id exists on the window, which is the outcome wanted
    // here.
    EXPECT_FALSE(KillTimer(w.hwnd(), reinterpret_cast<UINT_PTR>(static_cast<window::timer*>(&t))));

    auto dying = std::make_unique<counting>();
    // The id is taken while the object lives, because the pointer is gone after reset().
    auto id = reinterpret_cast<UINT_PTR>(static_cast<window::timer*>(dying.get()));
    dying->arm(w, 50000);
    dying.reset();
    EXPECT_FALSE(KillTimer(w.hwnd(), id)) << "no system timer left that would call a dead object";
}

TEST(lifetime, child_objects_leave_their_native_window_alone)
{
    recorder parent;
    HWND child = CreateWindowExW(0, L"STATIC", L"label", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                 parent.hwnd(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(child);
    // Kept to prove that detaching puts back the very same window procedure.
    auto original = GetWindowLongPtrW(child, GWLP_WNDPROC);
    {
        // This constructor attaches to an existing control. WS_CHILD in its style makes the
        // destructor detach without destroying it.
        window attached(child);
        EXPECT_NE(GetWindowLongPtrW(child, GWLP_WNDPROC), original);
    }
    EXPECT_TRUE(IsWindow(child));
    EXPECT_EQ(GetWindowLongPtrW(child, GWLP_WNDPROC), original);
    // A leftover address in the user data would point to an object that no longer exists.
    EXPECT_EQ(GetWindowLongPtrW(child, GWLP_USERDATA), 0);
    wchar_t text[16] = {};
    GetWindowTextW(child, text, 16);
    EXPECT_STREQ(text, L"label") << "the control still works";

    // An owned, non-child window made through the framework is destroyed with its object.
    HWND owned = nullptr;
    {
        // Created with style 0 the window is not a child; `parent` merely owns it, so the object
        // destroys it.
        window popup(L"STATIC", parent.hwnd());
        owned = popup.hwnd();
        EXPECT_TRUE(IsWindow(owned));
    }
    EXPECT_FALSE(IsWindow(owned));

    HWND top = nullptr;
    {
        recorder w;
        top = w.hwnd();
    }
    EXPECT_FALSE(IsWindow(top));
}

TEST(lifetime, a_destroyed_native_window_clears_the_object)
{
    recorder w;
    HWND native = w.hwnd();
    // WM_DESTROY is delivered before this call returns, so the handler has run and the object is
    // already detached. The destructor of `w` then finds a null handle and does nothing.
    DestroyWindow(native);
    EXPECT_EQ(w.destroyed, 1);
    EXPECT_EQ(w.hwnd(), nullptr);
    EXPECT_FALSE(IsWindow(native));
    EXPECT_NO_THROW(w.addcommand(1, std::make_shared<probe>()));

    counting t;
    // arm tests the handle before it changes any state, so the timer stays disarmed after the
    // throw.
    EXPECT_THROW(t.arm(w, 1), win32::error) << "no thread timer for a window that is gone";
    EXPECT_FALSE(timer_test_peer::armed(t));
}

TEST(lifetime, creation_failure_throws)
{
    EXPECT_THROW(window(L"no such class", nullptr), std::runtime_error);
    try {
        window failed(L"no such class", nullptr);
    } catch (const std::exception& e) {
        // rfind with start position 0 can match only at the beginning, so this is a prefix test.
        EXPECT_EQ(std::string(e.what()).rfind("WinAPI error #", 0), 0u) << e.what();
    }
}

TEST(appwindows, the_class_shows_the_program_icon_and_the_arrow)
{
    appwindow w;
    EXPECT_TRUE(GetClassLongPtrW(w.hwnd(), GCLP_HICON));
    // The system shares its predefined cursors, so loading the arrow again yields the same handle
    // and the two can be compared.
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(w.hwnd(), GCLP_HCURSOR)),
              LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
    // Without this class style a window receives plain button messages in place of a double click.
    EXPECT_TRUE(GetClassLongPtrW(w.hwnd(), GCL_STYLE) & CS_DBLCLKS);
}

TEST(appwindows, topmost_changes_reach_ontopmost)
{
    recorder w;
    w.topmost(true);
    EXPECT_TRUE(GetWindowLongPtrW(w.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    w.topmost(false);
    EXPECT_FALSE(GetWindowLongPtrW(w.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Only the last two reports are checked, which leaves room for earlier ones from other changes
    // of the Z order.
    ASSERT_GE(w.topmost_seen.size(), 2u);
    EXPECT_TRUE(w.topmost_seen[w.topmost_seen.size() - 2]);
    EXPECT_FALSE(w.topmost_seen.back());

    // The count so far is the baseline; the move below must leave it unchanged.
    size_t seen = w.topmost_seen.size();
    SetWindowPos(w.hwnd(), nullptr, 10, 10, 50, 50, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(w.topmost_seen.size(), seen) << "a move without a Z-order change is not reported";
}

TEST(appwindows, handlers_see_what_the_messages_carry)
{
    struct handlers : appwindow {
        void onerase(HDC dc) override { erased = dc; }
        void onminmax(MINMAXINFO* limits) override
        {
            // The class procedure has filled in the system's limits before this runs.
            max_track = limits->ptMaxTrackSize;
            limits->ptMinTrackSize = {123, 45};
        }
        void onsize(int width, int height) override { size = {width, height}; }
        HDC erased = nullptr;
        POINT max_track{};
        SIZE size{};
    };
    handlers w;
    HDC dc = GetDC(w.hwnd());
    // The result 1 tells the system that the background is taken care of.
    EXPECT_EQ(SendMessageW(w.hwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
    EXPECT_EQ(w.erased, dc);
    ReleaseDC(w.hwnd(), dc);

    // With a sizing frame the system applies the tracking limits to SetWindowPos too, which the
    // last part of the test relies on.
    w.restyle(WS_POPUP | WS_THICKFRAME, 0);
    SetWindowPos(w.hwnd(), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client;
    GetClientRect(w.hwnd(), &client);
    // onsize receives the client size, which is smaller than the 300 x 200 given for the outer
    // frame.
    EXPECT_EQ(w.size.cx, client.right);
    EXPECT_EQ(w.size.cy, client.bottom);

    // The limits the handler sets are the ones the system applies.
    SetWindowPos(w.hwnd(), nullptr, 0, 0, 50, 20, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_GT(w.max_track.x, 0);
    RECT frame;
    GetWindowRect(w.hwnd(), &frame);
    // The requested 50 x 20 is raised to the minimum of 123 x 45 set by the handler.
    EXPECT_EQ(frame.right - frame.left, 123);
    EXPECT_EQ(frame.bottom - frame.top, 45);
}

TEST(appwindows, notifications_go_back_to_their_sender)
{
    struct control : window {
        explicit control(HWND parent) : window(L"STATIC", parent) {}
        LRESULT onnotify(WPARAM, LPARAM lparam) override
        {
            last = reinterpret_cast<const NMHDR*>(lparam)->code;
            // A value of its own, so the test can tell that the answer came from this object and
            // not from a default procedure.
            return 7;
        }
        UINT last = 0;
    };
    appwindow w;
    control c(w.hwnd());
    NMHDR from_control{c.hwnd(), 1, 1234};
    EXPECT_EQ(SendMessageW(w.hwnd(), WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&from_control)), 7);
    EXPECT_EQ(c.last, 1234u);

    // Here sender and receiver are the same window. Handing such a notification back would send it
    // round without end.
    NMHDR from_self{w.hwnd(), 0, 99};
    EXPECT_EQ(SendMessageW(w.hwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&from_self)), 0);
}

TEST(appwindows, restyle_keeps_the_child_and_visible_bits)
{
    appwindow w;
    ShowWindow(w.hwnd(), SW_SHOWNOACTIVATE);
    // WS_CHILD is passed in on purpose: restyle takes both that bit and WS_VISIBLE from the
    // current style.
    w.restyle(WS_POPUP | WS_CHILD | WS_BORDER, WS_EX_TOOLWINDOW);
    auto style = static_cast<DWORD>(GetWindowLongPtrW(w.hwnd(), GWL_STYLE));
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_FALSE(style & WS_CHILD);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_TRUE(style & WS_BORDER);
    // A caption consists of WS_BORDER and WS_DLGFRAME; the border was asked for again, so only the
    // second bit can show the replacement.
    EXPECT_FALSE(style & WS_DLGFRAME) << "the old caption bits are replaced";
    EXPECT_TRUE(GetWindowLongPtrW(w.hwnd(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

    w.restyle(WS_POPUP, 0);
    EXPECT_TRUE(GetWindowLongPtrW(w.hwnd(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW)
        << "an extended style of 0 keeps the current one";
}

TEST(appwindows, hovered_follows_the_cursor_over_the_window_and_its_children)
{
    // The cursor and the screen are shared with whatever else runs on the display, so the
    // window takes a spot of its own, and each answer gets a few chances with the window
    // raised again in case another one covered it for a moment; a wrong answer stays wrong.
    const int slot = static_cast<int>(GetCurrentProcessId() % 300);
    // The slots form a grid of 20 columns and 15 rows, 60 pixels apart, which leaves a gap between
    // the 40-pixel windows. Slot 45 is column 5, row 2, and gives left 340, top 160.
    const int left = 40 + slot % 20 * 60, top = 40 + slot / 20 * 60;
    appwindow w;
    w.restyle(WS_POPUP, 0);
    SetWindowPos(w.hwnd(), HWND_TOPMOST, left, top, 40, 40, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    HWND child = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                 w.hwnd(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(child);
    pump();
    // Answers `wanted` as soon as one attempt agrees and its opposite after 50 failures, so the
    // comparison with the expected value fails only in the second case.
    auto hovered_at = [&](int x, int y, bool wanted) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            SetWindowPos(w.hwnd(), HWND_TOPMOST, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            if (SetCursorPos(x, y) && w.hovered() == wanted) return wanted;
            // Waits up to 20 ms, or less when input arrives, so that the raised window has time to
            // settle.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            pump();
        }
        return !wanted;
    };
    struct row {
        const char* where;
        int x, y;
        bool hovered;
    };
    // The child fills the 10 x 10 corner, so (5, 5) hits it and (30, 30) hits the window itself;
    // 45 is past the width of 40. The far point is chosen on the opposite side of the screen from
    // the window's spot.
    const row rows[] = {
        {"over the window", left + 30, top + 30, true},
        {"over its child", left + 5, top + 5, true},
        {"beside it", left + 45, top + 30, false},
        {"far away", left >= 640 ? 10 : 1270, top >= 512 ? 10 : 1010, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.where);
        EXPECT_EQ(hovered_at(r.x, r.y, r.hovered), r.hovered);
    }
}
