/*
 * Drives the settings dialog through its real controls and checks both what it shows and what it
 * leaves in the settings file. A test first stores the entries it needs, then constructs the
 * dialog and a host, which runs it modally on a second thread; entries stored after that could
 * come too late for the dialog to read. Clicks that open a nested window are posted and the window
 * is then looked up, while plain clicks are sent, so their handler has finished when the call
 * returns. Tests that check what OK or Cancel stored wait for the host's result before they read
 * the file.
 */
#include <objbase.h>

#include <gtest/gtest.h>

#include <memory>

#include "dialogs/maindlg.h"
#include "dialogs/startup.h"
#include "dialogs/test_dialoghost.h"
#include "dialogs/test_settingsfile.h"
#include "resources/resource.h"
#include "setting/password.h"
#include "setting/profile.h"

namespace {
using testhost::absent;

class main_dialog : public testhost::settingsfile {
protected:
    FILETIME modified() const
    {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data);
        return data.ftLastWriteTime;
    }
    // Reads the names back in list order with messages, which work from the test's thread although
    // the list belongs to the dialog's. The ANSI message returns the names as code page bytes, the
    // form the tests compare. LB_GETTEXT is given no buffer size, so a name must fit 255 bytes and
    // its terminator.
    std::vector<std::string> mailboxes(testhost::host& h) const
    {
        std::vector<std::string> names;
        HWND list = h.item(IDC_MAIN_MAILBOXES);
        int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char name[256] = "";
            SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(name));
            names.push_back(name);
        }
        return names;
    }
    // LB_SETCURSEL changes the selection without notifying the parent, so the LBN_SELCHANGE that a
    // user's click would cause is sent by hand. Without it the dialog would not learn of the
    // selection and could not enable Edit and Delete.
    void select(testhost::host& h, int index)
    {
        SendMessageW(h.item(IDC_MAIN_MAILBOXES), LB_SETCURSEL, index, 0);
        SendMessageW(h.hwnd, WM_COMMAND, MAKEWPARAM(IDC_MAIN_MAILBOXES, LBN_SELCHANGE),
                     (LPARAM)h.item(IDC_MAIN_MAILBOXES));
    }
    bool enabled(testhost::host& h, int id) { return IsWindowEnabled(h.item(id)) != FALSE; }
};
using names = std::vector<std::string>;
} // namespace

TEST_F(main_dialog, lists_the_mailboxes_and_enables_edit_and_delete_with_a_selection)
{
    // Sections with names in parentheses are placed before, between and after the mailboxes, so
    // the list is right only if they are left out wherever they stand. The mailboxes keep the
    // order in which they were stored.
    store("(preferences)", "delay", "0");
    mailbox("Home");
    store("(summary)", "sort", "1");
    mailbox("Work");
    store("(cache:imap://x/)", "1", "a");
    maindlg d;
    testhost::host h(d, IDD_MAIN);
    EXPECT_EQ(mailboxes(h), (names{"Home", "Work"}));
    EXPECT_FALSE(enabled(h, IDC_MAIN_EDIT));
    EXPECT_FALSE(enabled(h, IDC_MAIN_DELETE));
    EXPECT_TRUE(enabled(h, IDC_MAIN_NEW));
    select(h, 1);
    EXPECT_TRUE(enabled(h, IDC_MAIN_EDIT));
    EXPECT_TRUE(enabled(h, IDC_MAIN_DELETE));
}

TEST_F(main_dialog, delete_asks_and_removes_the_section_at_once_on_yes)
{
    // No comes first: it leaves both sections in place, so the second round again starts with
    // exactly two mailboxes.
    for (int answer : {IDNO, IDYES}) {
        mailbox("Home");
        mailbox("Work");
        maindlg d;
        testhost::host h(d, IDD_MAIN);
        select(h, 1);
        // The message box runs its own modal loop inside the click's handler. A sent click would
        // return only after the box had closed, and the test could not answer it.
        h.post_click(IDC_MAIN_DELETE);
        HWND box = h.nested();
        ASSERT_TRUE(box);
        EXPECT_EQ(testhost::text_of(box), "Confirm Mailbox Delete");
        // 0xFFFF is the control id of a message box's text.
        EXPECT_EQ(testhost::text_of(GetDlgItem(box, 0xFFFF)),
                  "Are you sure you want to delete 'Work'?");
        PostMessageW(box, WM_COMMAND, answer, 0);
        EXPECT_TRUE(testhost::wait_for([&] { return !IsWindow(box); }));
        names left = answer == IDYES ? names{"Home"} : names{"Home", "Work"};
        EXPECT_EQ(mailboxes(h), left);
        // The dialog is left with Cancel on purpose: after Yes the section must be gone even
        // though OK was never pressed.
        h.click(IDCANCEL);
        EXPECT_EQ(h.result(), 0);
        EXPECT_EQ(stored("Work", "uri"), answer == IDYES ? absent : "imap://a@mail.example.com/");
        EXPECT_EQ(stored("Home", "uri"), "imap://a@mail.example.com/");
    }
}

TEST_F(main_dialog, a_renamed_mailbox_moves_to_the_end_and_stays_selected)
{
    mailbox("Home");
    mailbox("Work");
    maindlg d;
    testhost::host h(d, IDD_MAIN);
    select(h, 0);
    h.post_click(IDC_MAIN_EDIT);
    HWND edit = h.nested();
    ASSERT_TRUE(edit);
    SendMessageA(GetDlgItem(edit, IDC_MAILBOX_NAME), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>("Zed"));
    // This can be sent, because ending a modal dialog only marks it as finished and the handler
    // returns. The window disappears a little later, hence the wait below.
    SendMessageW(edit, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(testhost::wait_for([&] { return !IsWindow(edit); }));
    // Home was at index 0; as Zed it follows Work, so the selection has to move to index 1 with
    // it.
    EXPECT_EQ(mailboxes(h), (names{"Work", "Zed"}));
    EXPECT_EQ(SendMessageW(h.item(IDC_MAIN_MAILBOXES), LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(stored("Home", "uri"), absent);
    EXPECT_EQ(stored("Zed", "uri"), "imap://a@mail.example.com/");
}

TEST_F(main_dialog, ok_without_changes_leaves_the_file_alone)
{
    store("(preferences)", "icon", "48,10");
    // No subject lines, as a user chose.
    store("(preferences)", "balloon", "12,0");
    store("(preferences)", "summary", "4,1,20");
    store("(preferences)", "delay", "5");
    // Taken after the last store and before the dialog opens, so that a difference can come only
    // from the dialog. Equal times at the end mean that OK wrote nothing, not even the same values
    // again.
    FILETIME before = modified();
    maindlg d;
    testhost::host h(d, IDD_MAIN);
    EXPECT_TRUE(h.checked(IDC_MAIN_SIZE_SET));
    EXPECT_EQ(h.text(IDC_MAIN_SIZE), "48");
    EXPECT_EQ(h.text(IDC_MAIN_TRANSPARENCY), "10");
    EXPECT_EQ(h.text(IDC_MAIN_BALLOON_TIME), "12");
    EXPECT_EQ(h.text(IDC_MAIN_BALLOON_LINES), "0");
    EXPECT_EQ(h.text(IDC_MAIN_SUMMARY_TIME), "4");
    EXPECT_TRUE(h.checked(IDC_MAIN_SUMMARY_SHOW));
    EXPECT_EQ(h.text(IDC_MAIN_SUMMARY_TRANSPARENCY), "20");
    EXPECT_EQ(h.text(IDC_MAIN_DELAY), "5");
    EXPECT_FALSE(h.checked(IDC_MAIN_STARTUP));
    h.click(IDOK);
    EXPECT_EQ(h.result(), 1);
    FILETIME after = modified();
    EXPECT_EQ(CompareFileTime(&before, &after), 0);
}

TEST_F(main_dialog, an_unchecked_or_cleared_size_writes_an_empty_first_field)
{
    // A null icon means no stored entry, and a null size leaves the field as the dialog filled it.
    // Only the first field depends on the check box: "48,10,2" becomes ",10,2" both when the box
    // is unchecked and when it is checked with the size cleared, while transparency 10 and set 2
    // stay.
    struct row {
        const char* icon;
        bool check;
        const char* size;
        std::string written;
    } rows[] = {
        {nullptr, false, nullptr, ",0"}, {"48,10,2", false, nullptr, ",10,2"},
        {"48,10,2", true, "", ",10,2"},  {"48,10", true, "100", "100,10"},
        {nullptr, true, "32", "32,0"},
    };
    for (const auto& r : rows) {
        store("(preferences)", "icon", r.icon);
        maindlg d;
        testhost::host h(d, IDD_MAIN);
        EXPECT_EQ(h.checked(IDC_MAIN_SIZE_SET), r.icon != nullptr);
        EXPECT_EQ(enabled(h, IDC_MAIN_SIZE), r.icon != nullptr);
        // Even while disabled the field shows a number, the size of the chosen set's icons.
        EXPECT_NE(h.text(IDC_MAIN_SIZE), "");
        h.check(IDC_MAIN_SIZE_SET, r.check);
        EXPECT_EQ(enabled(h, IDC_MAIN_SIZE), r.check);
        if (r.size) h.set_text(IDC_MAIN_SIZE, r.size);
        h.click(IDOK);
        EXPECT_EQ(h.result(), 1);
        EXPECT_EQ(stored("(preferences)", "icon"), r.written) << (r.icon ? r.icon : "none");
    }
}

TEST_F(main_dialog, ok_writes_the_preferences_as_shown)
{
    maindlg d;
    testhost::host h(d, IDD_MAIN);
    // A new settings file: the balloon lists three subject lines per mailbox.
    EXPECT_EQ(h.text(IDC_MAIN_BALLOON_TIME), "10");
    EXPECT_EQ(h.text(IDC_MAIN_BALLOON_LINES), "3");
    EXPECT_EQ(h.text(IDC_MAIN_SUMMARY_TIME), "3");
    h.set_text(IDC_MAIN_BALLOON_TIME, "20");
    h.set_text(IDC_MAIN_BALLOON_LINES, "0");
    // A cleared number field is stored as 0, which gives the first field of "0,1,30".
    h.set_text(IDC_MAIN_SUMMARY_TIME, "");
    h.check(IDC_MAIN_SUMMARY_SHOW, true);
    h.set_text(IDC_MAIN_SUMMARY_TRANSPARENCY, "30");
    // Too large for 32 bits; it is stored as 0, not cut off or set to the largest value.
    h.set_text(IDC_MAIN_DELAY, "99999999999");
    h.click(IDOK);
    EXPECT_EQ(h.result(), 1);
    EXPECT_EQ(stored("(preferences)", "balloon"), "20,0");
    EXPECT_EQ(stored("(preferences)", "summary"), "0,1,30");
    EXPECT_EQ(stored("(preferences)", "delay"), "0");
}

TEST_F(main_dialog, a_double_click_opens_the_mailbox_and_cancel_keeps_the_list)
{
    mailbox("Home");
    mailbox("Work");
    maindlg d;
    testhost::host h(d, IDD_MAIN);
    select(h, 1);
    // The notification carries no list index, so the mailbox to open is the one selected above. It
    // is posted because the mailbox dialog is modal.
    PostMessageW(h.hwnd, WM_COMMAND, MAKEWPARAM(IDC_MAIN_MAILBOXES, LBN_DBLCLK),
                 (LPARAM)h.item(IDC_MAIN_MAILBOXES));
    HWND edit = h.nested();
    ASSERT_TRUE(edit);
    EXPECT_EQ(testhost::text_of(GetDlgItem(edit, IDC_MAILBOX_NAME)), "Work");
    SendMessageW(edit, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(testhost::wait_for([&] { return !IsWindow(edit); }));
    EXPECT_EQ(mailboxes(h), (names{"Home", "Work"}));
    EXPECT_EQ(SendMessageW(h.item(IDC_MAIN_MAILBOXES), LB_GETCURSEL, 0, 0), 1);
}

// The program's own sets: set 1 at 64 pixels, set 2 at 48.
TEST_F(main_dialog, a_chosen_icon_set_gives_its_size_unless_size_is_checked)
{
    // Both rows change from set 1 to set 2. Without an entry the size is unchecked and follows the
    // set from 64 to 48, and the stored size stays empty: ",0,2". With "40,5" the size is checked,
    // so 40 stays in the field and only the set is added: "40,5,2".
    struct row {
        const char* icon;
        const char* shown; // the size field after choosing set 2
        const char* written;
    } rows[] = {
        {nullptr, "48", ",0,2"},
        {"40,5", "40", "40,5,2"},
    };
    for (const auto& r : rows) {
        store("(preferences)", "icon", r.icon);
        maindlg d;
        testhost::host h(d, IDD_MAIN);
        // Answers the handle of the icon on the button, so the comparisons below are between
        // handles, not pixels.
        auto image = [&] {
            return SendMessageW(h.item(IDC_MAIN_ICON), BM_GETIMAGE, IMAGE_ICON, 0);
        };
        auto before = image();
        EXPECT_NE(before, 0);
        EXPECT_EQ(h.text(IDC_MAIN_SIZE), r.icon ? "40" : "64");
        h.post_click(IDC_MAIN_ICON);
        HWND chooser = h.nested();
        ASSERT_TRUE(chooser);
        HWND list = GetDlgItem(chooser, IDC_ICON_LIST);
        EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
        // No LBN_SELCHANGE follows, so the chooser's OK has to take the choice from the list
        // itself. Index 1 is set 2.
        SendMessageW(list, LB_SETCURSEL, 1, 0);
        SendMessageW(chooser, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(testhost::wait_for([&] { return !IsWindow(chooser); }));
        EXPECT_EQ(d.spec, "2");
        EXPECT_EQ(h.text(IDC_MAIN_SIZE), r.shown);
        EXPECT_NE(image(), 0);
        EXPECT_NE(image(), before);
        h.click(IDOK);
        EXPECT_EQ(h.result(), 1);
        EXPECT_EQ(stored("(preferences)", "icon"), r.written);
    }
}

TEST_F(main_dialog, a_set_that_cannot_be_loaded_shows_64_and_is_written_back_unchanged)
{
    // The size is empty, the transparency is 5, and the rest names a set in a file that does not
    // exist. The button still gets an icon and the size falls back to 64, but neither may replace
    // the stored entry on OK.
    store("(preferences)", "icon", ",5,9,nosuch.dll");
    maindlg d;
    testhost::host h(d, IDD_MAIN);
    EXPECT_FALSE(h.checked(IDC_MAIN_SIZE_SET));
    EXPECT_EQ(h.text(IDC_MAIN_SIZE), "64");
    EXPECT_EQ(h.text(IDC_MAIN_TRANSPARENCY), "5");
    EXPECT_NE(SendMessageW(h.item(IDC_MAIN_ICON), BM_GETIMAGE, IMAGE_ICON, 0), 0);
    h.click(IDOK);
    EXPECT_EQ(h.result(), 1);
    EXPECT_EQ(stored("(preferences)", "icon"), ",5,9,nosuch.dll");
}

// The settings thread initialises COM for the shortcut; so does this dialog's thread.
class com_maindlg : public maindlg {
public:
    // COM is initialised per thread, and this runs on the thread the host made for the dialog. It
    // has to come before the base class, which looks for the shortcut to set the startup box.
    void initialize() override
    {
        CoInitialize(nullptr);
        maindlg::initialize();
    }
};

TEST_F(main_dialog, the_startup_box_adds_and_removes_the_shortcut_on_ok_only)
{
    // The steps build on each other, as each finds the shortcut the way the one before left it:
    // Cancel creates nothing, OK creates it, a second OK keeps it, Cancel does not delete it, and
    // OK deletes it. They act on the real Startup folder of the account running the tests, and the
    // last step leaves it without the shortcut.
    struct step {
        bool check;
        int button;
        bool linked; // afterwards
    } steps[] = {
        {true, IDCANCEL, false}, {true, IDOK, true},   {true, IDOK, true},
        {false, IDCANCEL, true}, {false, IDOK, false},
    };
    // A run that stopped half-way may have left its shortcut behind.
    CoInitialize(nullptr);
    set_startup_link(find_startup_link(false), false);
    CoUninitialize();
    bool linked = false;
    for (const auto& s : steps) {
        com_maindlg d;
        testhost::host h(d, IDD_MAIN);
        EXPECT_EQ(h.checked(IDC_MAIN_STARTUP), linked);
        h.check(IDC_MAIN_STARTUP, s.check);
        h.click(s.button);
        EXPECT_EQ(h.result(), s.button == IDOK ? 1 : 0);
        // The test's own thread needs COM for this lookup too. It runs after the result is in,
        // when the dialog has finished its work, and passes false so that looking does not save a
        // shortcut back.
        CoInitialize(nullptr);
        linked = !find_startup_link(false).shortcut.empty();
        CoUninitialize();
        EXPECT_EQ(linked, s.linked) << s.check << " " << s.button;
    }
}

// Mailbox names are ANSI text; in the Japanese code page the second byte of "表" is a
// backslash, which must survive the list box and the settings file alike.
TEST_F(main_dialog, a_double_byte_name_is_listed_selected_and_deleted)
{
    // Written as byte escapes, so the name does not depend on the encoding of the source; \x5c is
    // the backslash byte.
    const std::string name = "\x95\x5c\x8e\xa6";
    mailbox("Home");
    mailbox(name.c_str());
    maindlg d;
    testhost::host h(d, IDD_MAIN);
    EXPECT_EQ(mailboxes(h), (names{"Home", name}));
    select(h, 1);
    EXPECT_EQ(d.selected_mailbox(), name);
    h.post_click(IDC_MAIN_DELETE);
    HWND box = h.nested();
    ASSERT_TRUE(box);
    // Only the quoted name is looked for, so the wording around it does not matter here.
    EXPECT_NE(testhost::text_of(GetDlgItem(box, 0xFFFF)).find("'" + name + "'"), std::string::npos);
    PostMessageW(box, WM_COMMAND, IDYES, 0);
    EXPECT_TRUE(testhost::wait_for([&] { return !IsWindow(box); }));
    EXPECT_EQ(mailboxes(h), (names{"Home"}));
    EXPECT_EQ(stored(name.c_str(), "uri"), absent);
}
