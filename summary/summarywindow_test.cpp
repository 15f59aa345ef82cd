/*
 * Opens real summary windows on settings held in memory and checks what they show, write and
 * start. Input arrives through the message queue, so a test acts first and then runs messages with
 * pump_until or pump_for until the effect is there or enough time has passed. The fixture owns one
 * window at a time; opening another destroys the one before, which then saves its state. Row keys
 * count the mails through the mailboxes in the order they were added, and tell rows apart after a
 * sort. The launch tests start a small program that writes its arguments to a file.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mailbox/engine/snapshot.h"
#include "setting/repository.h"
#include "setting/test_memory.h"
#include "summary/fields.h"
#include "summary/local_time.h"
#include "summary/placement.h"
#include "summary/summarywindow.h"
#include "summary/test_listview.h"
#include "summary/test_summarywindow_peer.h"
#include "text/win32.h"
#include "window/framework/test_input.h"

namespace {
// The engine's snapshots of its mailboxes, in the configured order.
struct mailboxes {
    void add(const char* name, std::vector<mail> mails)
    {
        auto b = std::make_shared<mailbox_snapshot>();
        b->name = name;
        b->mails = std::move(mails);
        boxes.push_back(std::move(b));
    }
    const std::vector<std::shared_ptr<const mailbox_snapshot>>& all() const { return boxes; }
    std::vector<std::shared_ptr<const mailbox_snapshot>> boxes;
};

// Runs this thread's messages until `done` holds; false once the limit has passed. The windows
// under test belong to this thread, so posted input has no effect on them until a test runs its
// messages. The condition is tried before the limit, so an effect that arrives in the last round
// still counts.
bool pump_until(const std::function<bool()>& done, DWORD limit_ms = 30000)
{
    DWORD begin = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // are 32 ms.
        if (GetTickCount() - begin > limit_ms) return false;
        // Wakes for new input, and otherwise after 20 ms, because a condition such as a file
        // written by another process sends this thread no message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// Handles every message for `ms` milliseconds, for checks that something does not happen.
void pump_for(DWORD ms)
{
    DWORD begin = GetTickCount();
    // The limit lies a second past `ms`, so the time condition and not the limit ends the wait.
    // With 0 the condition holds after the first round, which makes pump_for(0) empty the queue
    // once.
    pump_until([&] { return GetTickCount() - begin >= ms; }, ms + 1000);
}

HWND header_of(HWND list)
{
    return reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
}

int row_count(HWND list)
{
    return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

// The key is the row's item parameter. It moves with the row when the list is sorted, so it names
// the mail where the row number names only the place.
LPARAM key_of(HWND list, int row)
{
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return item.lParam;
}

std::vector<LPARAM> keys(HWND list)
{
    std::vector<LPARAM> k;
    for (int row = 0; row < row_count(list); ++row) k.push_back(key_of(list, row));
    return k;
}

// The sort arrow of each header item: 1 up, -1 down, 0 none.
std::vector<int> arrows(HWND list)
{
    HWND header = header_of(list);
    std::vector<int> shown;
    for (int i = 0, n = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)); i < n;
         ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        SendMessageW(header, HDM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        shown.push_back(item.fmt & HDF_SORTUP ? 1 : item.fmt & HDF_SORTDOWN ? -1 : 0);
    }
    return shown;
}

void click_header(HWND list, int column)
{
    RECT item;
    SendMessageW(header_of(list), HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&item));
    // Two clicks in a row on one spot would make a double click, which the header takes for
    // something else: each click lands a little beside the one before.
    static int side = 1;
    side = -side;
    // For an item from 0 to 100 the clicks alternate between x = 25 and x = 75, half way up. Both
    // keep clear of the item's edges, where the header would start to drag a divider instead of
    // sorting.
    click(header_of(list),
          {(item.left + item.right) / 2 + side * (item.right - item.left) / 4,
           (item.top + item.bottom) / 2},
          1);
}

RECT window_rect(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

std::string section_value(const char* section, const char* key)
{
    return setting::current().storage(section)->read(key);
}

// Each test gets settings of its own in memory; the window never closes by itself unless a
// test sets a display time.
struct summary_window : testing::Test {
    void SetUp() override
    {
        // First, because setting::preferences() on the next line has to reach this test's
        // settings. The repository in use before is kept for TearDown.
        previous = setting::use(&settings);
        setting::preferences()->write("summary", "0");
        // Far from where any window opens.
        SetCursorPos(1, 1);
    }
    void TearDown() override
    {
        // The order matters: destroying the window writes its placement and layout into the
        // settings in use, so the window goes first, messages still queued are handled next, and
        // only then do the earlier settings return.
        opened.reset();
        pump_for(0);
        setting::use(previous);
    }
    summarywindow& open(const std::vector<std::shared_ptr<const mailbox_snapshot>>& boxes,
                        summarywindow::opener who = summarywindow::opener::user)
    {
        // The new window is complete before the assignment destroys the old one, so the old one's
        // last save comes after the new one has read its settings. References to the old window
        // are dead from here on.
        opened = std::make_unique<summarywindow>(boxes, who);
        return *opened;
    }
    // Closes the window as the user does, through its close request.
    void close()
    {
        // The handle is copied first, to be asked about after the window is gone. The object
        // itself stays in `opened` until the next open or TearDown.
        HWND hwnd = opened->hwnd();
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        ASSERT_TRUE(pump_until([&] { return !IsWindow(hwnd); }));
    }

    setting::memory settings;
    setting::repository* previous = nullptr;
    std::unique_ptr<summarywindow> opened;
};

// Mailboxes as configured: "zeta" before "alpha", and one without unseen mail between them.
struct three_mailboxes : summary_window {
    void SetUp() override
    {
        summary_window::SetUp();
        // Keys count the rows from 0 through all mailboxes: banana 0, apple 1, Cherry 2, Apple pie
        // 3, date 4. The numbers in quotes are not the keys. A date of -1 means none, and letter
        // case is mixed so that a sort by plain character codes would give another order.
        list.add("zeta", {{"1", "banana", "Eve", 1700000300},
                          {"2", "apple", "bob", -1},
                          {"3", "Cherry", "Carol", 1700000100}});
        list.add("empty", {});
        list.add("alpha",
                 {{"4", "Apple pie", "alice", 1700000200}, {"5", "date", "Dave", 1700000400}});
    }
    mailboxes list;
};
} // namespace

TEST_F(three_mailboxes, every_row_shows_its_mail_and_its_own_mailbox)
{
    summarywindow& w = open(list.all());
    HWND l = summarywindow_test_peer::list(w).hwnd();
    wchar_t title[64] = {};
    GetWindowTextW(w.hwnd(), title, 64);
    EXPECT_STREQ(title, L"Summary - nurvo");
    EXPECT_TRUE(GetWindowLongPtrW(w.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(IsWindowVisible(w.hwnd()));

    // The first run: sorted by mailbox in the configured order, Subject half of what the
    // dates leave.
    EXPECT_EQ(arrows(l), (std::vector<int>{0, 0, 0, 1}));
    RECT client;
    GetClientRect(l, &client);
    EXPECT_EQ(SendMessageW(l, LVM_GETCOLUMNWIDTH, 0, 0),
              (client.right - SendMessageW(l, LVM_GETCOLUMNWIDTH, 2, 0)) / 2);

    struct {
        const wchar_t *subject, *sender;
        std::int64_t date;
        const wchar_t* mailbox;
    } rows[] = {
        {L"banana", L"Eve", 1700000300, L"zeta"},   {L"apple", L"bob", -1, L"zeta"},
        {L"Cherry", L"Carol", 1700000100, L"zeta"}, {L"Apple pie", L"alice", 1700000200, L"alpha"},
        {L"date", L"Dave", 1700000400, L"alpha"},
    };
    ASSERT_EQ(row_count(l), 5);
    for (int row = 0; row < 5; ++row) {
        const auto& r = rows[key_of(l, row)];
        SCOPED_TRACE(testing::Message() << "row " << row);
        EXPECT_EQ(cell(l, row, 0), r.subject);
        EXPECT_EQ(cell(l, row, 1), r.sender);
        // The expected text is computed, because a fixed one would hold in one time zone only.
        EXPECT_EQ(cell(l, row, 2), r.date == -1 ? L"" : to_wide(local_time_text(r.date)));
        EXPECT_EQ(cell(l, row, 3), r.mailbox);
    }
    EXPECT_NE(cell(l, 0, 2), L"");
}

TEST_F(summary_window, without_rows_shows_the_columns_and_keeps_its_place)
{
    RECT screen;
    GetWindowRect(GetDesktopWindow(), &screen);
    // The place of a window with nothing saved; with no rows fill has no missing height to report,
    // so the window has to stay exactly there.
    rectangle centred = listing::centred({screen.left, screen.top, screen.right, screen.bottom});
    mailboxes none, empty;
    empty.add("a", {});
    empty.add("b", {});
    for (mailboxes* boxes : {&none, &empty}) {
        summarywindow& w = open(boxes->all());
        HWND l = summarywindow_test_peer::list(w).hwnd();
        EXPECT_EQ(row_count(l), 0);
        HWND header = header_of(l);
        ASSERT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 4);
        const wchar_t* names[] = {L"Subject", L"Sender", L"Date", L"Mailbox"};
        for (int i = 0; i < 4; ++i) {
            wchar_t text[32] = {};
            HDITEMW item{};
            item.mask = HDI_TEXT;
            item.pszText = text;
            item.cchTextMax = 32;
            SendMessageW(header, HDM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
            EXPECT_STREQ(text, names[i]);
        }
        RECT r = window_rect(w.hwnd());
        EXPECT_EQ(r.left, centred.left);
        EXPECT_EQ(r.top, centred.top);
        EXPECT_EQ(r.right, centred.right);
        EXPECT_EQ(r.bottom, centred.bottom);
    }
}

TEST_F(summary_window, many_rows_grow_the_window_down_to_the_desktop_bottom)
{
    auto rows = [](std::size_t count) {
        auto boxes = std::make_unique<mailboxes>();
        boxes->add("big", std::vector<mail>(count, mail{"", "subject", "sender", 0}));
        return boxes;
    };
    auto one = rows(1);
    RECT item{};
    // LVM_GETITEMRECT reads from `left` which part of the row is wanted before it overwrites the
    // rectangle with the answer. One row is measured first because its height depends on the font.
    item.left = LVIR_BOUNDS;
    SendMessageW(summarywindow_test_peer::list(open(one->all())).hwnd(), LVM_GETITEMRECT, 0,
                 reinterpret_cast<LPARAM>(&item));
    int height = item.bottom - item.top;
    ASSERT_GT(height, 0);
    RECT screen;
    GetWindowRect(GetDesktopWindow(), &screen);
    // The list control measures its view height in 16 bits: just past 65536 pixels of rows the
    // height it reports starts again from almost nothing.
    for (std::size_t count : {std::size_t{200}, static_cast<std::size_t>(65536 / height + 2)}) {
        // Rows of 17 pixels give 65536 / 17 + 2 = 3857 rows, 65569 pixels in all. A height kept in
        // 16 bits would read 33 of them, and the window would see no need to grow.
        SCOPED_TRACE(count);
        auto many = rows(count);
        RECT r = window_rect(open(many->all()).hwnd());
        EXPECT_EQ(r.bottom, screen.bottom);
        EXPECT_GE(r.top, screen.top);
        // The bottom edge alone would also fit a window that was only pushed down, so the top has
        // to lie in the upper quarter: above 250 on a desktop 1000 pixels high.
        EXPECT_LT(r.top, screen.top + (screen.bottom - screen.top) / 4);
    }
}

TEST_F(three_mailboxes, header_clicks_sort_each_column_and_move_the_arrow)
{
    summarywindow& w = open(list.all());
    HWND l = summarywindow_test_peer::list(w).hwnd();
    // A step names either the exact keys or, where the order inside a mailbox is left open, only
    // the mailbox names. By date ascending the keys run 2, 3, 0, 4, 1: the times ending in 100,
    // 200, 300 and 400, then the undated apple. By subject they run 1, 3, 0, 2, 4: apple, Apple
    // pie, banana, Cherry, date. The list opens sorted by mailbox ascending, so the first click on
    // that column already reverses it.
    struct {
        int column;
        std::vector<LPARAM> keys; // empty: check the mailbox names instead
        std::vector<std::wstring> mailboxes;
        std::vector<int> arrows;
    } clicks[] = {
        // Mailbox again: reversed, configured order rather than names.
        {3, {}, {L"alpha", L"alpha", L"zeta", L"zeta", L"zeta"}, {0, 0, 0, -1}},
        {3, {}, {L"zeta", L"zeta", L"zeta", L"alpha", L"alpha"}, {0, 0, 0, 1}},
        // Undated rows last ascending, first descending.
        {2, {2, 3, 0, 4, 1}, {}, {0, 0, 1, 0}},
        {2, {1, 4, 0, 3, 2}, {}, {0, 0, -1, 0}},
        // Texts without regard to case.
        {0, {1, 3, 0, 2, 4}, {}, {1, 0, 0, 0}},
        {0, {4, 2, 0, 3, 1}, {}, {-1, 0, 0, 0}},
        {1, {3, 1, 2, 4, 0}, {}, {0, 1, 0, 0}},
        {1, {0, 4, 2, 1, 3}, {}, {0, -1, 0, 0}},
        // Another column always starts ascending.
        {3, {}, {L"zeta", L"zeta", L"zeta", L"alpha", L"alpha"}, {0, 0, 0, 1}},
    };
    int step = 0;
    for (const auto& c : clicks) {
        SCOPED_TRACE(testing::Message() << "click " << step++ << " on column " << c.column);
        click_header(l, c.column);
        // The click takes effect only while messages are handled, so the arrow is awaited as the
        // sign of it. A failure ends the test here, because each step starts from the order the
        // one before has left.
        ASSERT_TRUE(pump_until([&] { return arrows(l) == c.arrows; })) << "arrows never moved";
        if (!c.keys.empty()) {
            EXPECT_EQ(keys(l), c.keys);
        }
        std::vector<std::wstring> names;
        for (int row = 0; row < row_count(l); ++row) names.push_back(cell(l, row, 3));
        if (!c.mailboxes.empty()) {
            EXPECT_EQ(names, c.mailboxes);
        }
        // Every row still answers with the mailbox of its own key.
        for (int row = 0; row < row_count(l); ++row)
            EXPECT_EQ(names[row], key_of(l, row) < 3 ? L"zeta" : L"alpha") << row;
    }
}

namespace {
// The Windows path of the stand-in mail client, built beside this test.
std::string mua_folder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.rfind('\\'));
}

std::string read_file(const std::string& path)
{
    // Binary, so that line ends are compared as they were written. A file that does not exist
    // reads as empty text, and the callers therefore check for the file first.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

POINT row_point(HWND list, int row)
{
    RECT r{};
    r.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    return {r.left + 5, (r.top + r.bottom) / 2};
}

int selected(HWND list)
{
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, -1, LVNI_SELECTED));
}
} // namespace

TEST_F(summary_window, double_click_opens_the_mailer_of_the_rows_mailbox)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string output = std::string(temp) + "nurvo-mua-" + std::to_string(GetCurrentProcessId());
    // The mailer's command names this variable between percent signs, so it has to be set before a
    // launch expands it.
    SetEnvironmentVariableA("NURVO_TEST_MUA", (mua_folder() + "\\summary_mua.exe").c_str());
    struct {
        const char* what;
        const char* mua;
        bool launched;
    } cases[] = {
        {"a mailer with arguments", R"("%NURVO_TEST_MUA%" "OUT" -f "a b",c)", true},
        {"a mailer the shell cannot start", R"(Z:\nonexistent\mailer.exe "OUT")", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(output.c_str());
        // The mailboxes on either side hold the same mailer with another output file, so a
        // launch for the wrong mailbox shows.
        mailboxes list;
        // The empty mailbox makes row keys and mailbox positions differ: the mail called mine has
        // key 1, while its mailbox is the third and position 1 belongs to the empty one. Using the
        // key as a position would start the wrong mailer and leave its file behind.
        list.add("before", {{"1", "first", "a", 1}});
        list.add("empty", {});
        list.add("own", {{"2", "mine", "b", 2}});
        list.add("after", {{"3", "last", "c", 3}});
        std::string mua = c.mua;
        if (auto at = mua.find("OUT"); at != std::string::npos) mua.replace(at, 3, output);
        setting::mailbox_section("own")->write("mua", mua);
        for (const char* other : {"before", "empty", "after"})
            setting::mailbox_section(other)->write("mua", R"("%NURVO_TEST_MUA%" ")" + output + "-" +
                                                              other + "\"");

        summarywindow& w = open(list.all());
        HWND l = summarywindow_test_peer::list(w).hwnd();
        int row = 0;
        while (row < row_count(l) && cell(l, row, 0) != L"mine") ++row;
        ASSERT_LT(row, row_count(l));
        click(l, row_point(l, row), 2);
        HWND hwnd = w.hwnd();
        // A launch closes the window within the same round of messages that selects the row.
        ASSERT_TRUE(pump_until([&] { return !IsWindow(hwnd) || selected(l) == row; }));
        if (c.launched) {
            EXPECT_TRUE(pump_until([&] { return !IsWindow(hwnd); })) << "still open";
            // The shell has accepted the launch by now, but the program runs on its own, so its
            // file may come later than the window's end.
            ASSERT_TRUE(pump_until(
                [&] { return GetFileAttributesA(output.c_str()) != INVALID_FILE_ATTRIBUTES; }));
            // The file holds what follows the output path, one argument to a line. By the usual
            // quoting rules "a b",c is a single argument, a b,c, without its quotes.
            EXPECT_EQ(read_file(output), "-f\na b,c\n");
        } else {
            pump_for(1500);
            EXPECT_TRUE(IsWindow(hwnd)) << "closed without a launch";
            EXPECT_EQ(GetFileAttributesA(output.c_str()), INVALID_FILE_ATTRIBUTES);
            close();
        }
        for (const char* other : {"before", "empty", "after"})
            EXPECT_EQ(GetFileAttributesA((output + "-" + other).c_str()), INVALID_FILE_ATTRIBUTES)
                << other;
    }
    DeleteFileA(output.c_str());
}

TEST_F(summary_window, closes_itself_after_the_display_time_unless_the_pointer_is_on_it)
{
    mailboxes list;
    list.add("a", {{"1", "subject", "sender", 1}});
    setting::preferences()->write("summary", "1");

    // Opened on new mail, so not active. Away from the window: it closes once the time is up.
    auto new_mail = summarywindow::opener::new_mail;
    // Not `user`: an active window is kept open by each wakeup, wherever the pointer is.
    summarywindow& w = open(list.all(), new_mail);
    HWND hwnd = w.hwnd();
    EXPECT_TRUE(pump_until([&] { return !IsWindow(hwnd); }));

    // On the window it stays, and closes after the pointer has left.
    summarywindow& hovered = open(list.all(), new_mail);
    hwnd = hovered.hwnd();
    RECT r = window_rect(hwnd);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // Three display times of one second: each wakeup in between finds the pointer on the window
    // and arms the timer again.
    pump_for(3000);
    EXPECT_TRUE(IsWindow(hwnd)) << "closed under the pointer";
    SetCursorPos(1, 1);
    EXPECT_TRUE(pump_until([&] { return !IsWindow(hwnd); }));

    // Without a display time it never closes by itself.
    for (const char* value : {"0", "-5"}) {
        setting::preferences()->write("summary", value);
        summarywindow& kept = open(list.all());
        pump_for(2500);
        EXPECT_TRUE(IsWindow(kept.hwnd())) << value;
    }
}

TEST_F(summary_window, inactive_opacity_follows_the_transparency)
{
    // The third field is the transparency in percent, and the expected values are 255 minus 255 x
    // percent / 100 rounded down: 50 gives 255 - 127 = 128, 1 gives 255 - 2 = 253, 100 gives 0.
    // With the field 0 or absent the window must not be layered at all.
    struct {
        const char* value;
        int opacity; // -1: not layered
    } cases[] = {{"0,0,0", -1}, {"0,1,50", 128}, {"0,,100", 0}, {"0,1", -1}, {"0,1,1", 253}};
    // Another window to take the activation away.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(other);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setting::preferences()->write("summary", c.value);
        summarywindow& w = open({});
        bool layered = GetWindowLongPtrW(w.hwnd(), GWL_EXSTYLE) & WS_EX_LAYERED;
        EXPECT_EQ(layered, c.opacity >= 0);
        EXPECT_EQ(summarywindow_test_peer::inactive_opacity(w), c.opacity >= 0 ? c.opacity : 255);
        if (!layered) continue;
        // Answers -1 while the window has no alpha in force, a value that no case getting this far
        // expects, so such a state reads as a failure.
        auto alpha = [&] {
            BYTE a = 0;
            DWORD flags = 0;
            GetLayeredWindowAttributes(w.hwnd(), nullptr, &a, &flags);
            return flags & LWA_ALPHA ? int(a) : -1;
        };
        // Activation first: the window has to become opaque, and only the loss of the activation
        // brings back the configured value. Both changes come with messages and are therefore
        // awaited.
        SetForegroundWindow(w.hwnd());
        EXPECT_TRUE(pump_until([&] { return alpha() == 255; })) << alpha();
        SetForegroundWindow(other);
        EXPECT_TRUE(pump_until([&] { return alpha() == c.opacity; })) << alpha();
    }
    DestroyWindow(other);
}

TEST_F(summary_window, placement_is_written_only_after_a_move_or_a_resize)
{
    // Opened and closed as it was: nothing about the window is written.
    open({});
    close();
    EXPECT_EQ(section_value("(summary)", "window"), "");

    struct {
        const char* what;
        std::function<void(HWND)> change;
    } cases[] = {
        {"moved",
         [](HWND w) { SetWindowPos(w, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }},
        {"resized",
         [](HWND w) {
             RECT r = window_rect(w);
             SetWindowPos(w, nullptr, 0, 0, r.right - r.left + 20, r.bottom - r.top + 10,
                          SWP_NOMOVE | SWP_NOZORDER);
         }},
        // A move followed by a size message that repeats the size still counts as a move.
        {"moved, then sized the same",
         [](HWND w) {
             SetWindowPos(w, nullptr, 60, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
             RECT c;
             GetClientRect(w, &c);
             // Repeats the current client size, so onsize finds no difference. The mark left by
             // the move has to survive it.
             SendMessageW(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away what the case before has saved; otherwise its placement would decide where
        // this window opens and could pass for a new save.
        settings.erase("(summary)");
        summarywindow& w = open({});
        c.change(w.hwnd());
        RECT r = window_rect(w.hwnd());
        close();
        EXPECT_EQ(section_value("(summary)", "window"),
                  listing::text({r.left, r.top, r.right, r.bottom}));
        // The next window opens where this one was.
        summarywindow& again = open({});
        RECT back = window_rect(again.hwnd());
        EXPECT_EQ(listing::text({back.left, back.top, back.right, back.bottom}),
                  listing::text({r.left, r.top, r.right, r.bottom}));
        close();
    }
}

TEST_F(summary_window, log_off_and_replacement_save_the_placement_of_an_open_window)
{
    summarywindow& w = open({});
    SetWindowPos(w.hwnd(), nullptr, 70, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SendMessageW(w.hwnd(), WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(section_value("(summary)", "window"), "") << "the session goes on";
    SendMessageW(w.hwnd(), WM_ENDSESSION, TRUE, 0);
    RECT r = window_rect(w.hwnd());
    EXPECT_EQ(section_value("(summary)", "window"),
              listing::text({r.left, r.top, r.right, r.bottom}));

    // Replacing an open window object writes its placement and layout like a close.
    SetWindowPos(w.hwnd(), nullptr, 90, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Column 1 lies between two others, so its width appears with a comma on each side; 77 alone
    // could also be part of a longer number.
    SendMessageW(summarywindow_test_peer::list(w).hwnd(), LVM_SETCOLUMNWIDTH, 1, 77);
    r = window_rect(w.hwnd());
    // Destroys `w`, which must not be used from here on; its rectangle was read before.
    open({});
    EXPECT_EQ(section_value("(summary)", "window"),
              listing::text({r.left, r.top, r.right, r.bottom}));
    EXPECT_NE(section_value("(summary)", "columns").find(",77,"), std::string::npos)
        << section_value("(summary)", "columns");
}

TEST_F(three_mailboxes, columns_and_sort_are_written_only_when_they_change)
{
    // The space makes the text differ from 3,1 while it names the same order. The first close
    // therefore rewrites it, along with the columns, which had not been saved at all.
    settings.storage("(summary)")->write("sort", "3, 1");
    HWND l = summarywindow_test_peer::list(open(list.all())).hwnd();
    std::vector<int> widths;
    for (int i = 0; i < 4; ++i)
        widths.push_back(static_cast<int>(SendMessageW(l, LVM_GETCOLUMNWIDTH, i, 0)));
    close();
    EXPECT_EQ(section_value("(summary)", "columns"), listing::fields(widths));
    EXPECT_EQ(section_value("(summary)", "sort"), "3,1") << "the same order, written differently";

    // Counts from after the first close, when both texts already have their final form. Opening
    // and closing once more must then leave the counter alone.
    int writes = settings.writes();
    open(list.all());
    close();
    EXPECT_EQ(settings.writes(), writes) << "nothing changed";

    l = summarywindow_test_peer::list(open(list.all())).hwnd();
    click_header(l, 2);
    ASSERT_TRUE(pump_until([&] { return arrows(l)[2] == 1; }));
    close();
    EXPECT_EQ(section_value("(summary)", "sort"), "2,1");
    EXPECT_EQ(section_value("(summary)", "columns"), listing::fields(widths));

    l = summarywindow_test_peer::list(open(list.all())).hwnd();
    EXPECT_EQ(arrows(l), (std::vector<int>{0, 0, 1, 0})) << "the saved sort comes back";
    SendMessageW(l, LVM_SETCOLUMNWIDTH, 0, 100);
    close();
    widths[0] = 100;
    EXPECT_EQ(section_value("(summary)", "columns"), listing::fields(widths));
    EXPECT_EQ(section_value("(summary)", "sort"), "2,1");
}

TEST_F(summary_window, texts_in_any_script_reach_the_list_unchanged)
{
    struct {
        const char* subject;
        const wchar_t* wide_subject;
        const char* sender;
        const wchar_t* wide_sender;
    } cases[] = {
        {"会議の議事録について", L"会議の議事録について", "山田太郎", L"山田太郎"},
        {"회의 일정 안내", L"회의 일정 안내", "김민준", L"김민준"},
        {"关于下周的报告", L"关于下周的报告", "王伟", L"王伟"},
        {"Συνάντηση αύριο", L"Συνάντηση αύριο", "Ελένη", L"Ελένη"},
        {"Отчёт за квартал", L"Отчёт за квартал", "Иван Петров", L"Иван Петров"},
        {"اجتماع الغد", L"اجتماع الغد", "أحمد", L"أحمد"},
        {"Grüße 🎉 ✓", L"Grüße 🎉 ✓", "Zoë", L"Zoë"},
    };
    mailboxes list;
    std::vector<mail> mails;
    for (const auto& c : cases) mails.push_back({"", c.subject, c.sender, 1700000000});
    list.add("intl", mails);
    HWND l = summarywindow_test_peer::list(open(list.all())).hwnd();
    ASSERT_EQ(row_count(l), static_cast<int>(std::size(cases)));
    for (int row = 0; row < row_count(l); ++row) {
        const auto& c = cases[key_of(l, row)];
        EXPECT_EQ(cell(l, row, 0), c.wide_subject) << c.subject;
        EXPECT_EQ(cell(l, row, 1), c.wide_sender) << c.sender;
    }
}

TEST_F(summary_window, saved_text_sort_orders_long_subjects_by_their_whole_text)
{
    // Equal for far longer than the first buffer a cell is read into.
    std::string common(300, 'x');
    // Descending without regard to case, c comes before B and B before a: keys 1, 2, 0. By
    // character codes B would be last, giving 1, 0, 2, and a comparison cut off within the 300
    // equal letters would see no difference at all.
    setting::special("summary")->write("sort", "0,-1");
    mailboxes list;
    list.add("a", {{"1", common + "a", "", -1}, {"2", common + "c", "", -1}});
    list.add("b", {{"3", common + "B", "", -1}});
    HWND l = summarywindow_test_peer::list(open(list.all())).hwnd();
    EXPECT_EQ(keys(l), (std::vector<LPARAM>{1, 2, 0}));
    EXPECT_EQ(arrows(l), (std::vector<int>{-1, 0, 0, 0}));
}

TEST_F(summary_window, saved_column_widths_leave_the_rest_to_the_other_columns)
{
    // The columns without a saved width share what the saved ones and the fitted dates leave
    // of the list's width, each taking its share of the rest in turn; with none saved,
    // Subject takes half.
    auto shared = [](int width, std::vector<int> given, int dates) {
        // A list 500 wide with dates of 180 and nothing saved: 320 are left for three columns,
        // Subject takes 160, Sender 80, Mailbox the last 80, giving 160, 80, 180, 80. With 100
        // saved for Subject, 220 are left for two columns, giving 100, 110, 180, 110. The date
        // column counts as fitted when the saved widths end before it, that is with two or fewer.
        bool fitted = given.size() <= 2;
        int left = width - (fitted ? dates : 0);
        for (int w : given) left -= w;
        int sharing = 4 - static_cast<int>(given.size()) - (fitted ? 1 : 0);
        if (given.empty()) {
            given.push_back(left / 2);
            left -= left / 2;
            --sharing;
        }
        while (given.size() < 4) {
            if (fitted && given.size() == 2) {
                given.push_back(dates);
                continue;
            }
            // Dividing the rest by the columns still waiting gives odd pixels to the later ones:
            // 221 for two columns becomes 110 and 111, and nothing of the width is lost.
            int share = left / sharing--;
            given.push_back(share);
            left -= share;
        }
        return given;
    };
    // Reading stops at the empty field in 100,,60, so only the first width counts there, and the
    // fifth number in the last case has no column to go to.
    struct {
        const char* saved;
        std::vector<int> given;
    } cases[] = {
        {"", {}},
        {"100", {100}},
        {"100,,60", {100}},
        {"120,80,160,90,500", {120, 80, 160, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        setting::special("summary")->write("columns", c.saved);
        HWND l = summarywindow_test_peer::list(open({})).hwnd();
        RECT client;
        GetClientRect(l, &client);
        std::vector<int> widths;
        for (int i = 0; i < 4; ++i)
            widths.push_back(static_cast<int>(SendMessageW(l, LVM_GETCOLUMNWIDTH, i, 0)));
        // The fitted date width depends on the font, so it is taken from the list itself and the
        // other widths are checked against it.
        EXPECT_EQ(widths, shared(client.right, c.given, widths[2]));
    }
}

TEST_F(summary_window, every_date_fits_its_default_column_at_the_monitors_dpi)
{
    // Wednesday and September are the longest names of their kind, in English at least.
    const std::int64_t dates[] = {1790762400,  // Wednesday, September 30, 2026 10:00
                                  1767434400,  // Saturday, January 3, 2026 10:00
                                  1798761540}; // Thursday, December 31, 2026 23:59
    for (const char* sort : {"0,1", "2,1"}) {
        SCOPED_TRACE(sort);
        setting::special("summary")->write("sort", sort);
        mailboxes list;
        std::vector<mail> mails;
        for (std::int64_t date : dates) mails.push_back({"", "subject", "sender", date});
        list.add("home", mails);
        HWND l = summarywindow_test_peer::list(open(list.all())).hwnd();
        int width = static_cast<int>(SendMessageW(l, LVM_GETCOLUMNWIDTH, 2, 0));
        // What the list needs for a text: its width in the list's own font (at the monitor's
        // DPI), and the 6 pixels the list keeps on both sides of a cell's text.
        auto needed = [&](const std::wstring& text) {
            return SendMessageW(l, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())) +
                   12;
        };
        for (int row = 0; row < row_count(l); ++row)
            EXPECT_LE(needed(cell(l, row, 2)), width) << to_narrow(cell(l, row, 2));
        HDITEMW header{};
        wchar_t title[64];
        header.mask = HDI_TEXT;
        header.pszText = title;
        header.cchTextMax = 64;
        SendMessageW(header_of(l), HDM_GETITEMW, 2, reinterpret_cast<LPARAM>(&header));
        EXPECT_LE(needed(title), width) << "the header's title";
        close();
    }
}

TEST_F(three_mailboxes, a_saved_sort_column_that_does_not_exist_still_lists_every_row)
{
    // A hand-edited "sort" may name any column: the rows sort by its (empty) texts, no header
    // item shows an arrow, and the next click sorts as usual.
    for (const char* sort : {"9,1", "-1,-1"}) {
        SCOPED_TRACE(sort);
        setting::special("summary")->write("sort", sort);
        HWND l = summarywindow_test_peer::list(open(list.all())).hwnd();
        ASSERT_EQ(row_count(l), 5);
        EXPECT_EQ(arrows(l), (std::vector<int>{0, 0, 0, 0}));
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(cell(l, row, 3), key_of(l, row) < 3 ? L"zeta" : L"alpha") << row;
        // A new column starts ascending even when the order before was descending, as with -1,-1,
        // and the saved text then names a real column again.
        click_header(l, 3);
        ASSERT_TRUE(pump_until([&] { return arrows(l) == std::vector<int>{0, 0, 0, 1}; }));
        close();
        EXPECT_EQ(section_value("(summary)", "sort"), "3,1");
    }
}

TEST_F(summary_window, a_window_saved_off_every_monitor_comes_back_by_eight_pixels)
{
    RECT screen;
    GetWindowRect(GetDesktopWindow(), &screen);
    // Only the axis on which the window is off moves, and the size stays. On a screen from 0 to
    // 1024 the first case is saved at 2024 to 2424 and opens at 1016 to 1416, with its left 8
    // pixels in view. Above the screen it is the bottom edge that ends up 8 pixels inside; the
    // last case corrects both axes at once.
    struct {
        const char* what;
        rectangle saved, opened;
    } cases[] = {
        {"right of it",
         {screen.right + 1000, 100, screen.right + 1400, 400},
         {screen.right - 8, 100, screen.right + 392, 400}},
        {"above it",
         {100, screen.top - 2000, 500, screen.top - 1700},
         {100, screen.top - 292, 500, screen.top + 8}},
        {"left of and below it",
         {screen.left - 3000, screen.bottom + 500, screen.left - 2600, screen.bottom + 800},
         {screen.left - 392, screen.bottom - 8, screen.left + 8, screen.bottom + 292}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setting::special("summary")->write("window", listing::text(c.saved));
        RECT r = window_rect(open({}).hwnd());
        EXPECT_EQ(listing::text({r.left, r.top, r.right, r.bottom}), listing::text(c.opened));
        close();
    }
}

namespace {
// A key pressed and released through the system's input queue, as a user's would arrive.
void press(WORD key)
{
    // Zeroed first, since unset fields would be read as scan code, flags and time. The two events
    // go in with one call, so no other input can fall between press and release. They reach
    // whichever window has the focus, so a test must have made its own window active.
    INPUT input[2]{};
    for (INPUT& one : input) {
        one.type = INPUT_KEYBOARD;
        one.ki.wVk = key;
    }
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}

bool exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
} // namespace

TEST_F(three_mailboxes, opened_by_the_user_it_works_from_the_keyboard)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string output = std::string(temp) + "nurvo-keys-" + std::to_string(GetCurrentProcessId());
    SetEnvironmentVariableA("NURVO_TEST_MUA", (mua_folder() + "\\summary_mua.exe").c_str());
    for (const char* name : {"zeta", "alpha"}) {
        DeleteFileA((output + "-" + name).c_str());
        setting::mailbox_section(name)->write("mua", R"("%NURVO_TEST_MUA%" ")" + output + "-" +
                                                         name + "\" " + name);
    }
    // A display time that would close an inactive window long before the keys are done.
    setting::preferences()->write("summary", "1");

    summarywindow& w = open(list.all());
    HWND hwnd = w.hwnd(), l = summarywindow_test_peer::list(w).hwnd();
    EXPECT_EQ(GetForegroundWindow(), hwnd);
    EXPECT_EQ(GetFocus(), l);
    EXPECT_EQ(selected(l), 0);
    // The rows by mailbox: zeta's three, then alpha's two.
    struct {
        WORD key;
        int row;
    } moves[] = {{VK_DOWN, 1}, {VK_DOWN, 2}, {VK_UP, 1}, {VK_DOWN, 2}, {VK_DOWN, 3}};
    // The last step crosses from zeta's rows to alpha's, so Enter has to start another mailer than
    // the one of the row selected at the opening.
    for (const auto& m : moves) {
        press(m.key);
        ASSERT_TRUE(pump_until([&] { return selected(l) == m.row; })) << selected(l);
    }
    // More than two display times of one second in which no key arrives; being the foreground
    // window is all that keeps it open.
    pump_for(2500);
    ASSERT_TRUE(IsWindow(hwnd)) << "closed itself while active";

    press(VK_RETURN);
    EXPECT_TRUE(pump_until([&] { return !IsWindow(hwnd); })) << "still open";
    ASSERT_TRUE(pump_until([&] { return exists(output + "-alpha"); }));
    EXPECT_EQ(read_file(output + "-alpha"), "alpha\n");

    // Escape closes it and starts nothing.
    summarywindow& again = open(list.all());
    hwnd = again.hwnd();
    EXPECT_EQ(GetFocus(), summarywindow_test_peer::list(again).hwnd());
    // Row 0 is selected again and belongs to zeta, whose file was deleted at the start, so that
    // file would betray a launch by Escape.
    press(VK_ESCAPE);
    EXPECT_TRUE(pump_until([&] { return !IsWindow(hwnd); }));
    pump_for(500);
    EXPECT_FALSE(exists(output + "-zeta"));
    for (const char* name : {"zeta", "alpha"}) DeleteFileA((output + "-" + name).c_str());
}

TEST_F(three_mailboxes, opened_on_new_mail_it_leaves_the_focus_where_it_is)
{
    HWND other = CreateWindowExW(0, L"EDIT", L"typing here", WS_POPUP | WS_VISIBLE, 0, 0, 80, 30,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(other);
    SetForegroundWindow(other);
    SetFocus(other);
    ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == other; }));
    summarywindow& w = open(list.all(), summarywindow::opener::new_mail);
    pump_for(300);
    EXPECT_TRUE(IsWindowVisible(w.hwnd()));
    EXPECT_EQ(GetForegroundWindow(), other);
    EXPECT_EQ(GetFocus(), other);
    // Activated later, by a click on it, the keyboard goes to the list.
    SetForegroundWindow(w.hwnd());
    EXPECT_TRUE(pump_until([&] { return GetFocus() == summarywindow_test_peer::list(w).hwnd(); }));
    DestroyWindow(other);
}

// Run at 96 DPI and, as summarywindow_144_test, in a session whose programs see 144 DPI.
TEST_F(three_mailboxes, sizes_follow_the_dpi)
{
    const char* wanted = getenv("NURVO_TEST_DPI");
    int dpi = wanted ? atoi(wanted) : 96;
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSY), dpi) << "the session's DPI";
    ReleaseDC(nullptr, screen);
    // From 96 DPI to `to`, rounded to the nearest pixel: 80 becomes 120 at 144 DPI and 160 at 192.
    auto at = [](int pixels, int to) { return MulDiv(pixels, to, 96); };
    auto widths = [](HWND l) {
        std::vector<int> w;
        for (int i = 0; i < 4; ++i) w.push_back(int(SendMessageW(l, LVM_GETCOLUMNWIDTH, i, 0)));
        return w;
    };
    auto smallest = [](HWND hwnd) {
        MINMAXINFO limits{};
        SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        return std::vector<long>{limits.ptMinTrackSize.x, limits.ptMinTrackSize.y};
    };

    // Saved as at 96 DPI: the sizes grow with the DPI, the position stays.
    setting::special("summary")->write("window", "100,100,500,400");
    setting::special("summary")->write("columns", "120,80,100,50");
    summarywindow& w = open(list.all());
    HWND l = summarywindow_test_peer::list(w).hwnd();
    RECT r = window_rect(w.hwnd());
    EXPECT_EQ(listing::text({r.left, r.top, r.right, r.bottom}),
              listing::text({100, 100, 100 + at(400, dpi), 100 + at(300, dpi)}));
    EXPECT_EQ(widths(l), (std::vector<int>{at(120, dpi), at(80, dpi), at(100, dpi), at(50, dpi)}));
    EXPECT_FALSE(GetWindowLongPtrW(l, GWL_STYLE) & WS_HSCROLL) << "a horizontal scroll bar";
    EXPECT_EQ(smallest(w.hwnd()), (std::vector<long>{at(200, dpi), at(80, dpi)}));

    // Moved to a monitor of twice the scale: the system's suggested rectangle, the columns
    // and the smallest size follow.
    auto text_height = [](HWND l) {
        LOGFONTW face{};
        auto font = reinterpret_cast<HFONT>(SendMessageW(l, WM_GETFONT, 0, 0));
        // A list that was never given a font answers null and draws with the icon title font, so
        // its height is taken from there. lfHeight is negative when it measures characters rather
        // than cells, hence the absolute value.
        if (!font || !GetObjectW(font, sizeof face, &face))
            SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof face, &face, 0);
        return std::abs(face.lfHeight);
    };
    long height = text_height(l);
    int twice = dpi * 2;
    RECT suggested{r.left, r.top, r.left + 2 * (r.right - r.left), r.top + 2 * (r.bottom - r.top)};
    SendMessageW(w.hwnd(), WM_DPICHANGED, MAKEWPARAM(twice, twice),
                 reinterpret_cast<LPARAM>(&suggested));
    r = window_rect(w.hwnd());
    EXPECT_EQ(listing::text({r.left, r.top, r.right, r.bottom}),
              listing::text({suggested.left, suggested.top, suggested.right, suggested.bottom}));
    EXPECT_EQ(widths(l),
              (std::vector<int>{at(120, twice), at(80, twice), at(100, twice), at(50, twice)}));
    EXPECT_EQ(smallest(w.hwnd()), (std::vector<long>{at(200, twice), at(80, twice)}));
    EXPECT_EQ(text_height(l), height * 2);

    // What is saved keeps its meaning at 96 DPI.
    close();
    // At 96 DPI the columns now stand at 240, 160, 200 and 100 pixels and the window is 800 x 600;
    // saving divides both by the new scale and leaves the corner alone.
    EXPECT_EQ(section_value("(summary)", "columns"), "120,80,100,50");
    EXPECT_EQ(section_value("(summary)", "window"), "100,100,500,400");
}

namespace {
// What the shell runs for a URL scheme, in the registry of this Wine session (whose classes
// are the machine's: it reads none of the user's), replaced for a test and put back after
// it. What was there is kept in the user's registry meanwhile, so that a run cut short gets
// it back at the next start.
class registration {
public:
    explicit registration(std::wstring scheme) : _scheme(std::move(scheme))
    {
        // A kept copy means that a run was cut short, so the registry may still hold a test's
        // command and the copy is the true original. Without one the present command is read and
        // kept before anything is changed. If there is none, `_saved` stays empty, and setting
        // that later removes the key again.
        if (!read(HKEY_CURRENT_USER, kept, _scheme.c_str(), _saved)) {
            read(HKEY_CLASSES_ROOT, command_key().c_str(), nullptr, _saved);
            RegSetKeyValueW(HKEY_CURRENT_USER, kept, _scheme.c_str(), REG_SZ, _saved.c_str(),
                            static_cast<DWORD>((_saved.size() + 1) * sizeof(wchar_t)));
        }
    }
    registration(const registration&) = delete;
    registration& operator=(const registration&) = delete;
    // Restores first and drops the kept copy second, so an interruption between the two leaves the
    // copy for the next start.
    ~registration()
    {
        set(_saved);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kept, _scheme.c_str());
    }

    // The command line the shell runs; empty: none at all.
    void set(const std::wstring& command)
    {
        if (command.empty()) {
            RegDeleteKeyW(HKEY_CLASSES_ROOT, command_key().c_str());
            return;
        }
        RegSetKeyValueW(HKEY_CLASSES_ROOT, command_key().c_str(), nullptr, REG_SZ, command.c_str(),
                        static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    }
    const std::wstring& saved() const { return _saved; }

private:
    static constexpr const wchar_t* kept = L"Software\\nurvo-test\\schemes";

    std::wstring command_key() const { return _scheme + L"\\shell\\open\\command"; }
    static bool read(HKEY root, const wchar_t* key, const wchar_t* name, std::wstring& value)
    {
        wchar_t text[1024];
        DWORD size = sizeof text;
        // The flag admits string values only, and RegGetValueW makes sure they end in a zero. A
        // missing value or one that does not fit in the buffer fails, and `value` then keeps what
        // it had.
        if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
            return false;
        value = text;
        return true;
    }

    std::wstring _scheme;
    std::wstring _saved;
};

// The balloons of this thread that are up, with their texts.
std::vector<std::wstring> balloons_up(HWND list)
{
    std::vector<std::wstring> texts;
    struct search {
        HWND list;
        std::vector<std::wstring>& texts;
    } s{list, texts};
    // Only a lambda without captures converts to the callback, so the list and the result travel
    // through the last parameter. Each path returns TRUE, because FALSE would end the enumeration
    // early.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND tip, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<search*>(param);
            wchar_t name[64];
            // The list's own tooltip has the same class, so the balloon style and the visibility
            // have to tell them apart.
            if (!GetClassNameW(tip, name, 64) || wcscmp(name, TOOLTIPS_CLASSW) != 0 ||
                !(GetWindowLongW(tip, GWL_STYLE) & TTS_BALLOON) || !IsWindowVisible(tip))
                return TRUE;
            wchar_t text[512] = L"";
            TTTOOLINFOW tool{};
            // The size without the last member, which the older versions of the common controls
            // accept too; they refuse the full structure.
            tool.cbSize = offsetof(TTTOOLINFOW, lpReserved);
            tool.hwnd = s.list;
            tool.lpszText = text;
            // The tool is found by its window and an id of 0. `text` starts empty and so stays
            // empty when the balloon holds no such tool.
            SendMessageW(tip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
            s.texts.push_back(text);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return texts;
}
} // namespace

TEST_F(summary_window, without_a_mailer_the_system_mail_program_starts_or_a_balloon_says_none)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string output =
        std::string(temp) + "nurvo-default-mua-" + std::to_string(GetCurrentProcessId());
    // The output path travels in the environment here, so that the file can show the complete
    // arguments the system's command gave.
    SetEnvironmentVariableA("NURVO_TEST_MUA_OUTPUT", output.c_str());
    std::wstring client = L"\"" + to_wide(mua_folder()) + L"\\summary_mua.exe\" -compose \"%1\"";
    registration mailto(L"mailto"), http(L"http");
    // The cases differ in the command of each scheme. Without one for mailto nothing can start.
    // One of its own is a mail client and runs without arguments, so the file is empty; the same
    // command as http's is the browser, which gets the address: -compose and mailto: on two lines.
    struct {
        const char* what;
        std::wstring mailto, http;
        bool keyboard;
        const char* started; // what the program was started with; null: nothing started
    } cases[] = {
        // First, while no program started by a case can take the keyboard's window away.
        {"none, by Enter", L"", http.saved(), true, nullptr},
        {"none, by a double click", L"", http.saved(), false, nullptr},
        // Started by itself, the client opens on the mail, not on a new message.
        {"a mail client, by Enter", client, http.saved(), true, ""},
        {"a mail client, by a double click", client, http.saved(), false, ""},
        // The browser shows the web mail only when given the scheme.
        {"the web browser", client, client, false, "-compose\nmailto:\n"},
    };
    // Also run on a Japanese system (summarywindow_ja_test).
    const wchar_t* said =
        GetACP() != 932
            ? L"This mailbox has no mailer set, and the system has no default mail program to "
              L"start."
            : L"\u3053\u306e\u30e1\u30fc\u30eb\u30dc\u30c3\u30af\u30b9\u306b\u306f\u30e1\u30fc"
              L"\u30e9\u30fc\u304c\u8a2d\u5b9a\u3055\u308c\u3066\u304a\u3089\u305a\u3001\u8d77"
              L"\u52d5\u3067\u304d\u308b\u65e2\u5b9a\u306e\u30e1\u30fc\u30eb\u30bd\u30d5\u30c8"
              L"\u3082\u3042\u308a\u307e\u305b\u3093\u3002";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(output.c_str());
        mailto.set(c.mailto);
        http.set(c.http);
        mailboxes list;
        list.add("own", {{"1", "mine", "a", 1}});
        summarywindow& w = open(list.all());
        HWND hwnd = w.hwnd(), l = summarywindow_test_peer::list(w).hwnd();
        if (c.keyboard) {
            // A pressed key goes to the focused window, so without the focus the case would say
            // nothing about the list.
            ASSERT_EQ(GetFocus(), l);
            press(VK_RETURN);
        } else {
            click(l, row_point(l, 0), 2);
        }
        if (c.started) {
            EXPECT_TRUE(pump_until([&] { return !IsWindow(hwnd); })) << "still open";
            EXPECT_TRUE(pump_until([&] { return exists(output); }))
                << "the mail program did not write " << output << " within 30 s";
            EXPECT_EQ(read_file(output), c.started);
        } else {
            EXPECT_TRUE(pump_until([&] { return !balloons_up(l).empty(); }))
                << "no balloon came up within 30 s";
            EXPECT_EQ(balloons_up(l), std::vector<std::wstring>{said});
            EXPECT_TRUE(IsWindow(hwnd)) << "closed without a launch";
            // The next key takes the balloon down.
            press(VK_DOWN);
            EXPECT_TRUE(pump_until([&] { return balloons_up(l).empty(); }))
                << "the balloon stayed up 30 s after a key; the foreground window "
                << GetForegroundWindow() << ", the list's " << GetAncestor(l, GA_ROOT);
            EXPECT_FALSE(exists(output));
            close();
        }
    }
    SetEnvironmentVariableA("NURVO_TEST_MUA_OUTPUT", nullptr);
    DeleteFileA(output.c_str());
}
