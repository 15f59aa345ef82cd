/*
 * Drives the mailbox dialog through its real controls and compares what it then shows with what
 * the settings file holds. A typical test stores a section, opens the dialog on it in a test host,
 * changes controls, clicks OK, and reads the keys back or, after a refusal, checks the balloon,
 * the focus, the selection and the unchanged file. A fake sound registry keeps the sound list
 * independent of the machine. The dialog object is declared before its host, so it is still there
 * when the host is destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "dialogs/mailboxdlg.h"
#include "dialogs/test_dialoghost.h"
#include "dialogs/test_settingsfile.h"
#include "resources/resource.h"
#include "setting/password.h"
#include "setting/profile.h"
#include "text/text.h"
#include "text/win32.h"

namespace {
// Two system sounds: "MailBeep" with a readable name, "Chord" under its plain label.
class two_sounds : public sound_registry {
public:
    // Only the key of the default sound scheme has subkeys. The empty result from index 2 on is
    // what ends an enumeration.
    std::optional<std::string> subkey(const std::string& key, unsigned index) const override
    {
        if (key != "AppEvents\\Schemes\\Apps\\.Default" || index > 1) return std::nullopt;
        return index == 0 ? "MailBeep" : "Chord";
    }
    // Key and value name are joined with "|" into one lookup string. The entries end in "|", so
    // they answer only for a key's unnamed value; a request for a named value finds nothing.
    std::optional<std::string> value(const std::string& key, const char* name) const override
    {
        std::map<std::string, std::string> values{
            {"AppEvents\\Schemes\\Apps\\.Default\\MailBeep\\.Current|", "mail.wav"},
            {"AppEvents\\Schemes\\Apps\\.Default\\Chord\\.Current|", "chord.wav"},
            {"AppEvents\\EventLabels\\MailBeep|", "Mail"},
            {"AppEvents\\EventLabels\\Chord|", "Chord sound"},
        };
        auto v = values.find(key + "|" + name);
        if (v == values.end()) return std::nullopt;
        return v->second;
    }
    // With no indirect text to load, a readable name can only come from the plain labels above.
    std::optional<std::string> indirect(const std::string&) const override { return std::nullopt; }
};

using testhost::absent;

// The registry is a member of the fixture because the dialog keeps a reference to it: it outlives
// the dialogs, which are locals of the test bodies.
class mailbox_dialog : public testhost::settingsfile {
protected:
    std::string contents() const
    {
        // Binary mode keeps line ends as they are, so comparing two results compares the file byte
        // for byte.
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> sections() const { return profile->sections(); }
    two_sounds registry;
};

// Notes where the focus was when a check refused the input, on the dialog's own thread:
// the thread's focus can move on later when another program's window takes activation.
class recording : public mailboxdlg {
public:
    using mailboxdlg::mailboxdlg;
    HWND refused_focus = nullptr;
    bool refused_balloon = false;
    void finish(bool ok) override
    {
        // The state is noted while the refusal is still on its way out, then the exception is
        // thrown on, so the dialog handles it just as it would without this class.
        try {
            mailboxdlg::finish(ok);
        } catch (const dialog::abort&) {
            refused_focus = GetFocus();
            refused_balloon = balloon_visible();
            throw;
        }
    }
};

std::wstring resource_text(UINT id)
{
    wchar_t* text = nullptr;
    // Given a buffer size of 0, LoadStringW stores a pointer to the read-only resource itself and
    // returns its length. That text need not end in a null character, so the string has to be
    // built from pointer and length.
    int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
    return {text, static_cast<std::size_t>(length)};
}
} // namespace

TEST_F(mailbox_dialog, refuses_bad_names_before_anything_is_written)
{
    mailbox("Home");
    mailbox("Office");
    // An anonymous login keeps no password; a section with no keys at all is still there.
    store("Guest", "uri", "imap://anonymous@mail.example.com/");
    // Writing a key and deleting it again leaves a section with no keys, whose name must still
    // count as taken.
    store("Bare", "gone", "soon");
    store("Bare", "gone", nullptr);
    // The rows below rely on all four sections, above all on the empty one, so the test stops here
    // if the setup failed.
    ASSERT_EQ(sections(), (std::vector<std::string>{"Home", "Office", "Guest", "Bare"}));
    // `selection` is the start and the end of the marked text. In "ab]c]" only the first bad
    // character is marked, giving {2, 3}; a name already taken is marked whole, so "Home" gives
    // {0, 4}. "(x)" with an empty server reports the name, which shows that the name is checked
    // before the server.
    struct row {
        const char* opened;
        const char* name;
        const char* server;
        int control;
        UINT message;
        std::pair<int, int> selection;
    } rows[] = {
        {"", "", "imap://h/", IDC_MAILBOX_NAME, IDS_REQUIRED, {0, 0}},
        {"", "(preferences)", "imap://h/", IDC_MAILBOX_NAME, IDS_BAD_CHARACTER, {0, 1}},
        {"", "(x)", "", IDC_MAILBOX_NAME, IDS_BAD_CHARACTER, {0, 1}},
        {"", "ab]c]", "imap://h/", IDC_MAILBOX_NAME, IDS_BAD_CHARACTER, {2, 3}},
        {"", "Home", "imap://h/", IDC_MAILBOX_NAME, IDS_NAME_EXISTS, {0, 4}},
        {"Office", "Home", "imap://h/", IDC_MAILBOX_NAME, IDS_NAME_EXISTS, {0, 4}},
        {"", "Guest", "imap://h/", IDC_MAILBOX_NAME, IDS_NAME_EXISTS, {0, 5}},
        {"", "gUEST", "imap://h/", IDC_MAILBOX_NAME, IDS_NAME_EXISTS, {0, 5}},
        {"Office", "GUEST", "imap://h/", IDC_MAILBOX_NAME, IDS_NAME_EXISTS, {0, 5}},
        {"", "bare", "imap://h/", IDC_MAILBOX_NAME, IDS_NAME_EXISTS, {0, 4}},
        // The system looks "Home" up for " home ", and would write into it.
        {"", " home ", "imap://h/", IDC_MAILBOX_NAME, IDS_NAME_EXISTS, {0, 6}},
        {"", "Work", "", IDC_MAILBOX_SERVER, IDS_REQUIRED, {0, 0}},
        {"Home", "Home", "", IDC_MAILBOX_SERVER, IDS_REQUIRED, {0, 0}},
    };
    // Taken once for all rows: each row must be refused, so the file may not change between them
    // either.
    std::string before = contents();
    for (const auto& r : rows) {
        recording d(r.opened, registry);
        testhost::host h(d, IDD_MAILBOX);
        h.set_text(IDC_MAILBOX_NAME, r.name);
        h.set_text(IDC_MAILBOX_SERVER, r.server);
        h.click(IDOK);
        EXPECT_TRUE(h.open()) << r.name;
        EXPECT_EQ(h.balloon(), resource_text(r.message)) << r.name;
        EXPECT_TRUE(d.refused_balloon) << r.name;
        HWND focus = d.refused_focus;
        // In a combo box with an edit field the focus sits in the child edit control, so the
        // parent of the focused window is accepted too.
        EXPECT_TRUE(focus == h.item(r.control) || GetParent(focus) == h.item(r.control)) << r.name;
        EXPECT_EQ(h.selected(r.control), r.selection) << r.name;
        EXPECT_EQ(contents(), before) << r.name;
    }
}

// The duplicate check must leave out the section the dialog was opened on, or a plain OK on a
// saved mailbox would be refused.
TEST_F(mailbox_dialog, keeping_the_name_of_a_saved_mailbox_is_accepted)
{
    mailbox("Home");
    mailboxdlg d("Home", registry);
    testhost::host h(d, IDD_MAILBOX);
    EXPECT_EQ(h.text(IDC_MAILBOX_SERVER), "imap://a@mail.example.com/");
    EXPECT_EQ(h.text(IDC_MAILBOX_PASSWORD), "pw");
    h.click(IDOK);
    EXPECT_EQ(h.result(), 1);
    EXPECT_EQ(d.name, "Home");
}

TEST_F(mailbox_dialog, writes_ip_verify_and_period_by_the_choices)
{
    // The first two numbers are list positions, not stored values: IP choice 1 is written as "4"
    // and 2 as "6", while 0 removes the key. Verify choices 0 to 2 are written as they are and 3
    // removes the key. Without the immediate check the period gets ",0", so "5" becomes "5,0" and
    // an empty field "0,0".
    struct row {
        int ip, verify;
        const char* period;
        bool immediately;
        std::string ip_key, verify_key, period_key;
    } rows[] = {
        {1, 0, "5", false, "4", "0", "5,0"},
        {2, 1, "5", true, "6", "1", "5"},
        {0, 2, "15", true, absent, "2", "15"},
        {0, 3, "", false, absent, absent, "0,0"},
    };
    for (const auto& r : rows) {
        // Both keys start with a value, so a row that expects `absent` proves that OK deletes the
        // key and does not merely skip it.
        store("Work", "ip", "6");
        store("Work", "verify", "1");
        mailbox("Work");
        mailboxdlg d("Work", registry);
        testhost::host h(d, IDD_MAILBOX);
        h.choose(IDC_MAILBOX_IP, r.ip);
        h.choose(IDC_MAILBOX_VERIFY, r.verify);
        h.set_text(IDC_MAILBOX_PERIOD, r.period);
        h.check(IDC_MAILBOX_IMMEDIATE, r.immediately);
        h.click(IDOK);
        EXPECT_EQ(h.result(), 1);
        EXPECT_EQ(stored("Work", "ip"), r.ip_key) << r.ip;
        EXPECT_EQ(stored("Work", "verify"), r.verify_key) << r.verify;
        EXPECT_EQ(stored("Work", "period"), r.period_key) << r.period;
    }
}

TEST_F(mailbox_dialog, opens_on_the_stored_values_and_the_example_lists)
{
    mailbox("Work");
    store("Work", "ip", "6");
    store("Work", "verify", "7");
    store("Work", "period", "20,0");
    mailboxdlg d("Work", registry);
    testhost::host h(d, IDD_MAILBOX);
    EXPECT_EQ(h.text(IDC_MAILBOX_NAME), "Work");
    EXPECT_EQ(h.list(IDC_MAILBOX_IP), (std::vector<std::string>{"Unspecified", "IPv4", "IPv6"}));
    // Position 2 is "IPv6", found from the stored "6".
    EXPECT_EQ(h.selection(IDC_MAILBOX_IP), 2);
    EXPECT_EQ(h.list(IDC_MAILBOX_VERIFY).size(), 4u);
    // -1 is CB_ERR: the stored 7 matches none of the four levels, so nothing is selected.
    EXPECT_EQ(h.selection(IDC_MAILBOX_VERIFY), -1);
    // The stored "20,0" is split between two controls: 20 goes into the field, and the ",0" leaves
    // the box unchecked.
    EXPECT_EQ(h.text(IDC_MAILBOX_PERIOD), "20");
    EXPECT_FALSE(h.checked(IDC_MAILBOX_IMMEDIATE));
    // The registry gives "MailBeep" first, but the list is ordered by readable name, so "Chord
    // sound" comes before "Mail".
    EXPECT_EQ(h.list(IDC_MAILBOX_SOUND), (std::vector<std::string>{"Chord sound", "Mail"}));

    auto servers = h.list(IDC_MAILBOX_SERVER);
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].rfind("imap+ssl://", 0), 0u);
    // An "@" inside the user name has to be written as "%40", since a bare one ends the user part.
    // The example server shows that form.
    EXPECT_NE(servers[0].find("%40"), std::string::npos);
    EXPECT_EQ(servers[1].rfind("pop+ssl://", 0), 0u);
    auto mailers = h.list(IDC_MAILBOX_MAILER);
    ASSERT_EQ(mailers.size(), 6u);
    // The list offers the path with the variable already expanded, so the expected text is built
    // from this machine's folder.
    std::string programs = expand_env("%ProgramFiles%");
    EXPECT_EQ(mailers[2], "\"" + programs + "\\Windows Live\\Mail\\wlmail.exe\"");
    EXPECT_EQ(mailers[4],
              "emacsclientw.exe -e (wl) -e \"(wl-folder-goto-folder-subr \\\"%inbox\\\")\"");
    EXPECT_EQ(mailers[5], "gnudoitw.exe (wl)(wl-folder-goto-folder-subr \\\"%inbox\\\")");

    // A level outside the list has no selection, and OK then means full verification.
    h.click(IDOK);
    EXPECT_EQ(h.result(), 1);
    EXPECT_EQ(stored("Work", "verify"), absent);
}

TEST_F(mailbox_dialog, sound_and_mailer_are_written_as_event_names_and_abbreviated_paths)
{
    std::string root = expand_env("%SystemRoot%");
    std::string programs = expand_env("%ProgramFiles%");
    // A readable name is stored as its event name, "Mail" as "MailBeep". Known folders become
    // variables, in a command line at both places where they occur. An event name that is not on
    // offer, a web address and a bare program name are stored as typed, and an empty field removes
    // the key.
    struct row {
        std::string sound, mailer, sound_key, mua_key;
    } rows[] = {
        {"Mail", "", "MailBeep", absent},
        {root + "\\Media\\chimes.wav", "\"" + programs + "\\Mail\\m.exe\" -p \"" + programs + "\"",
         "%SystemRoot%\\Media\\chimes.wav",
         "\"%ProgramFiles%\\Mail\\m.exe\" -p \"%ProgramFiles%\""},
        {"", "https://mail.google.com/", absent, "https://mail.google.com/"},
        {"SystemAsterisk", "m.exe", "SystemAsterisk", "m.exe"},
    };
    for (const auto& r : rows) {
        mailbox("Work");
        // Old values are stored first, so an emptied field has something to remove.
        store("Work", "sound", "x.wav");
        store("Work", "mua", "x.exe");
        {
            mailboxdlg d("Work", registry);
            testhost::host h(d, IDD_MAILBOX);
            h.set_text(IDC_MAILBOX_SOUND, r.sound);
            h.set_text(IDC_MAILBOX_MAILER, r.mailer);
            h.click(IDOK);
            EXPECT_EQ(h.result(), 1);
        }
        EXPECT_EQ(stored("Work", "sound"), r.sound_key) << r.sound;
        EXPECT_EQ(stored("Work", "mua"), r.mua_key) << r.mailer;

        // Reopened, the dialog shows what was chosen, and an unchanged OK stores it again.
        mailboxdlg again("Work", registry);
        // The same section now takes the way back: event name to readable name, variables to full
        // paths. Storing it again must give the same key, or each OK would alter the setting a
        // little.
        testhost::host h(again, IDD_MAILBOX);
        EXPECT_EQ(h.text(IDC_MAILBOX_SOUND), r.sound);
        EXPECT_EQ(h.text(IDC_MAILBOX_MAILER), r.mailer);
        h.click(IDOK);
        EXPECT_EQ(h.result(), 1);
        EXPECT_EQ(stored("Work", "sound"), r.sound_key) << r.sound;
    }
}

TEST_F(mailbox_dialog, a_new_mailbox_gets_its_section_with_a_protected_password)
{
    mailboxdlg d("", registry);
    testhost::host h(d, IDD_MAILBOX);
    // Positions 0 and 3 are the choices that write no key, which is why "ip" and "verify" are
    // absent after OK.
    EXPECT_EQ(h.selection(IDC_MAILBOX_IP), 0);
    EXPECT_EQ(h.selection(IDC_MAILBOX_VERIFY), 3);
    EXPECT_EQ(h.text(IDC_MAILBOX_PERIOD), "15");
    EXPECT_TRUE(h.checked(IDC_MAILBOX_IMMEDIATE));
    h.set_text(IDC_MAILBOX_NAME, "Work");
    h.set_text(IDC_MAILBOX_SERVER, "pop+ssl://ann@pop.example.com/");
    h.set_text(IDC_MAILBOX_PASSWORD, "secret");
    h.click(IDOK);
    EXPECT_EQ(h.result(), 1);
    EXPECT_EQ(d.name, "Work");
    EXPECT_EQ(stored("Work", "uri"), "pop+ssl://ann@pop.example.com/");
    // The immediate check was left on, so the period is written without ",0".
    EXPECT_EQ(stored("Work", "period"), "15");
    EXPECT_EQ(stored("Work", "ip"), absent);
    EXPECT_EQ(stored("Work", "verify"), absent);
    // The stored text must differ from the password, while read_password below gives the password
    // back.
    EXPECT_NE(stored("Work", "passwd"), "secret");
    auto section = setting::mailbox_section("Work");
    EXPECT_EQ(setting::read_password(*section, "passwd"), "secret");
}

TEST_F(mailbox_dialog, a_rename_moves_the_dialogs_keys_and_removes_the_old_section)
{
    mailbox("Old");
    store("Old", "period", "7");
    // A key that the dialog does not know. A rename to a really different name writes the dialog's
    // own keys to a new section, so this one is lost with the old section.
    store("Old", "other", "not carried");
    mailboxdlg d("Old", registry);
    testhost::host h(d, IDD_MAILBOX);
    h.set_text(IDC_MAILBOX_NAME, "New");
    h.click(IDOK);
    EXPECT_EQ(h.result(), 1);
    EXPECT_EQ(d.name, "New");
    EXPECT_EQ(sections(), std::vector<std::string>{"New"});
    EXPECT_EQ(stored("New", "uri"), "imap://a@mail.example.com/");
    EXPECT_EQ(stored("New", "period"), "7");
    EXPECT_EQ(stored("New", "other"), absent);
    auto section = setting::mailbox_section("New");
    // The password has to be readable under the new name as well, not just be present there.
    EXPECT_EQ(setting::read_password(*section, "passwd"), "pw");
}

// The system ignores case in section names, so writing "WORK" and then erasing "Work" would erase
// the mailbox just written. A change of case therefore needs its own path.
TEST_F(mailbox_dialog, a_rename_that_changes_only_the_case_keeps_the_section)
{
    // An anonymous mailbox: no password.
    store("Work", "uri", "imap://a@mail.example.com/");
    mailboxdlg d("Work", registry);
    testhost::host h(d, IDD_MAILBOX);
    h.set_text(IDC_MAILBOX_NAME, "WORK");
    h.click(IDOK);
    EXPECT_EQ(h.result(), 1);
    EXPECT_EQ(d.name, "WORK");
    // The lookup ignores case, so this shows that the section survived but not how it is now
    // spelled; the next test looks at the spelling.
    EXPECT_EQ(stored("WORK", "uri"), "imap://a@mail.example.com/");
}

TEST_F(mailbox_dialog, a_saved_mailbox_renamed_by_case_only_is_the_same_section_renamed)
{
    mailbox("Office");
    mailbox("home");
    // Unlike in a rename to another name, a key unknown to the dialog must survive here, because
    // the section is respelled and not written anew.
    store("home", "other", "kept, as the section is");
    mailboxdlg d("home", registry);
    testhost::host h(d, IDD_MAILBOX);
    h.set_text(IDC_MAILBOX_NAME, "Home");
    h.set_text(IDC_MAILBOX_SERVER, "imap://b@mail.example.com/");
    h.click(IDOK);
    EXPECT_EQ(h.result(), 1);
    EXPECT_EQ(d.name, "Home");
    // "Home" also keeps its place after "Office": a section erased and added again could move.
    EXPECT_EQ(sections(), (std::vector<std::string>{"Office", "Home"}));
    EXPECT_EQ(stored("Home", "uri"), "imap://b@mail.example.com/");
    EXPECT_EQ(stored("Home", "other"), "kept, as the section is");
    // Read from the file itself, since a lookup by name would find the section in either spelling.
    EXPECT_NE(contents().find("[Home]"), std::string::npos) << contents();
    auto section = setting::mailbox_section("Home");
    EXPECT_EQ(setting::read_password(*section, "passwd"), "pw");

    // Another mailbox's name in other letters is still another mailbox's.
    mailboxdlg other("Office", registry);
    testhost::host again(other, IDD_MAILBOX);
    again.set_text(IDC_MAILBOX_NAME, "HOME");
    again.click(IDOK);
    EXPECT_TRUE(again.open());
    EXPECT_EQ(again.balloon(), resource_text(IDS_NAME_EXISTS));
}

// Also run in Japanese (mailboxdlg_ja_test), for the other texts.
TEST_F(mailbox_dialog, refuses_bad_servers_and_accepts_the_four_schemes)
{
    struct row {
        const char* server;
        UINT message; // 0: accepted
    } rows[] = {
        {"imap.gmail.com", IDS_BAD_SCHEME},
        {"imaps://mail.example.com/", IDS_BAD_SCHEME},
        {"IMAP://mail.example.com/", IDS_BAD_SCHEME},
        {"https://mail.example.com/", IDS_BAD_SCHEME},
        {"imap:/mail.example.com/", IDS_BAD_SCHEME},
        {"imap:///INBOX", IDS_NO_HOST},
        {"pop+ssl://ann@/", IDS_NO_HOST},
        {"imap://:143/", IDS_NO_HOST},
        {"imap://mail.example.com", 0},
        {"imap+ssl://a%40example.com@imap.example.com/", 0},
        {"pop://u@pop.example.com:110/#recent", 0},
        {"pop+ssl://[::1]:995/", 0},
    };
    for (const auto& r : rows) {
        mailbox("Work");
        // Taken anew in each row, as an accepted row changes the file.
        std::string before = contents();
        recording d("Work", registry);
        testhost::host h(d, IDD_MAILBOX);
        h.set_text(IDC_MAILBOX_SERVER, r.server);
        h.click(IDOK);
        if (r.message) {
            EXPECT_TRUE(h.open()) << r.server;
            EXPECT_EQ(h.balloon(), resource_text(r.message)) << r.server;
            EXPECT_TRUE(d.refused_balloon) << r.server;
            HWND focus = d.refused_focus;
            EXPECT_TRUE(focus == h.item(IDC_MAILBOX_SERVER) ||
                        GetParent(focus) == h.item(IDC_MAILBOX_SERVER))
                << r.server;
            // A bad server is marked whole, from 0 to its length, so that typing replaces it.
            EXPECT_EQ(h.selected(IDC_MAILBOX_SERVER),
                      (std::pair<int, int>{0, static_cast<int>(strlen(r.server))}))
                << r.server;
            EXPECT_EQ(contents(), before) << r.server;
        } else {
            EXPECT_EQ(h.result(), 1) << r.server;
            // An accepted URI is stored exactly as typed, with no slash or port added.
            EXPECT_EQ(stored("Work", "uri"), r.server);
        }
    }
}

// Also run in Japanese, whose messages have no spaces to wrap at.
TEST_F(mailbox_dialog, a_balloon_wraps_within_the_dialog)
{
    mailbox("Home");
    // Two names for two different messages: one that is taken and one with a bad character.
    for (const char* name : {"Home", "(x)"}) {
        recording d("", registry);
        testhost::host h(d, IDD_MAILBOX);
        h.set_text(IDC_MAILBOX_NAME, name);
        h.set_text(IDC_MAILBOX_SERVER, "imap://h/");
        h.click(IDOK);
        ASSERT_TRUE(d.refused_balloon) << name;
        // A balloon is a tooltip window of its own and not a child control, so it is searched for
        // among the windows of the dialog's thread.
        auto tips = testhost::windows_of(h.thread(), TOOLTIPS_CLASSA, h.hwnd, false);
        ASSERT_EQ(tips.size(), 1u);
        RECT tip{}, frame{};
        GetWindowRect(tips.front(), &tip);
        GetWindowRect(h.hwnd, &frame);
        EXPECT_GE(tip.left, frame.left) << name;
        EXPECT_LE(tip.right, frame.right) << name;
        // The limit is three quarters of the dialog's width: in a dialog 400 pixels wide, the
        // balloon may take 300.
        EXPECT_LE(tip.right - tip.left, (frame.right - frame.left) * 3 / 4) << name;
    }
}

TEST_F(mailbox_dialog, drop_down_lists_show_their_longest_item_whole)
{
    mailboxdlg d("", registry);
    testhost::host h(d, IDD_MAILBOX);
    for (int id : {IDC_MAILBOX_SERVER, IDC_MAILBOX_SOUND, IDC_MAILBOX_MAILER}) {
        HWND combo = h.item(id);
        HDC dc = GetDC(combo);
        // A new device context starts with the system font. The text has to be measured in the
        // combo box's own font, or the widths would say nothing about the list.
        HGDIOBJ before = SelectObject(dc, (HFONT)SendMessageW(combo, WM_GETFONT, 0, 0));
        long widest = 0;
        for (const auto& item : h.list(id)) {
            std::wstring text = to_wide(item);
            SIZE extent{};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
            widest = std::max(widest, extent.cx);
        }
        // The earlier font goes back before the context is released, so the combo box's font does
        // not stay selected in it.
        SelectObject(dc, before);
        ReleaseDC(combo, dc);
        auto dropped = SendMessageW(combo, CB_GETDROPPEDWIDTH, 0, 0);
        // A vertical scroll bar takes its width from the list, so the list must be wider than the
        // longest item by at least that much.
        EXPECT_GE(dropped, widest + GetSystemMetrics(SM_CXVSCROLL)) << id;
    }
}

// The memory that the server was upgraded to TLS stays while the server does (a rename takes
// it along) and goes when the server is edited.
TEST_F(mailbox_dialog, the_tls_memory_belongs_to_the_server)
{
    // Name and server vary separately. The last row changes only the scheme, from imap to pop, and
    // that already counts as another server.
    struct row {
        const char* name;
        const char* server;
        std::string tls;
    } const rows[] = {
        {"Work", "imap://a@mail.example.com/", "1"},
        {"Renamed", "imap://a@mail.example.com/", "1"},
        {"Work", "imap://a@other.example.com/", absent},
        {"Renamed", "pop://a@mail.example.com/", absent},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " " + r.server);
        mailbox("Work");
        store("Work", "tls", "1");
        mailboxdlg d("Work", registry);
        testhost::host h(d, IDD_MAILBOX);
        h.set_text(IDC_MAILBOX_NAME, r.name);
        h.set_text(IDC_MAILBOX_SERVER, r.server);
        h.click(IDOK);
        EXPECT_EQ(h.result(), 1);
        EXPECT_EQ(stored(r.name, "tls"), r.tls);
        // Without this, the last row would find "Renamed" still there from the second and be
        // refused as a duplicate.
        profile->erase(r.name);
    }
}

TEST_F(mailbox_dialog, the_server_button_edits_the_uri_in_the_server_dialog)
{
    for (int button : {IDOK, IDCANCEL}) {
        mailboxdlg d("", registry);
        testhost::host h(d, IDD_MAILBOX);
        h.set_text(IDC_MAILBOX_SERVER, "imap://ann@mail.example.com:1143/INBOX");
        // Posted and not sent: the server dialog opens while the click is being handled, and the
        // test has to go on meanwhile to operate it.
        h.post_click(IDC_MAILBOX_SERVER_EDIT);
        HWND server = h.nested();
        ASSERT_TRUE(server);
        EXPECT_EQ(testhost::text_of(GetDlgItem(server, IDC_SERVER_PORT)), "1143");
        HWND protocol = GetDlgItem(server, IDC_SERVER_PROTOCOL);
        // CB_SETCURSEL sends no notification, so CBN_SELCHANGE follows by hand; without it the
        // server dialog would not learn of the new protocol. Position 3 is pop+ssl, as the result
        // below shows.
        SendMessageW(protocol, CB_SETCURSEL, 3, 0);
        SendMessageW(server, WM_COMMAND, MAKEWPARAM(IDC_SERVER_PROTOCOL, CBN_SELCHANGE),
                     (LPARAM)protocol);
        SendMessageW(GetDlgItem(server, IDC_SERVER_RECENT), BM_SETCHECK, BST_CHECKED, 0);
        SendMessageW(server, WM_COMMAND, button, 0);
        // The mailbox dialog takes over the result when the server dialog ends, so its field is
        // read only after that window is gone.
        EXPECT_TRUE(testhost::wait_for([&] { return !IsWindow(server); }));
        // With OK the new protocol drops the port 1143, while user, host and folder stay and the
        // check box adds "#recent". With Cancel the text stays as it was, whatever was changed in
        // the server dialog.
        EXPECT_EQ(h.text(IDC_MAILBOX_SERVER), button == IDOK
                                                  ? "pop+ssl://ann@mail.example.com/INBOX#recent"
                                                  : "imap://ann@mail.example.com:1143/INBOX");
    }
}

// Run with the Japanese ANSI code page (mailboxdlg_ja_test), where "]" can be the second
// byte of a double-byte character and selections count characters, not bytes.
TEST_F(mailbox_dialog, double_byte_names_refuse_only_a_real_bracket)
{
    // The byte pair below is one character only in code page 932; elsewhere its second byte would
    // be a real "]" and be refused.
    if (GetACP() != 932) GTEST_SKIP() << "needs the Japanese ANSI code page";
    const std::string kanji = "\x89\x5d"; // its second byte is "]"
    // In the second name the real bracket is at byte 4, after two characters of two bytes each,
    // but the selection must be {2, 3}. A search by single bytes would already stop at byte 1 and
    // would refuse the first name as well.
    struct row {
        std::string name;
        bool refused;
        std::pair<int, int> selection;
    } rows[] = {
        {kanji + kanji, false, {}},
        {kanji + kanji + "]x", true, {2, 3}},
    };
    for (const auto& r : rows) {
        mailboxdlg d("", registry);
        testhost::host h(d, IDD_MAILBOX);
        h.set_text(IDC_MAILBOX_NAME, r.name);
        h.set_text(IDC_MAILBOX_SERVER, "imap://h/");
        h.click(IDOK);
        if (r.refused) {
            EXPECT_TRUE(h.open());
            EXPECT_EQ(h.balloon(), resource_text(IDS_BAD_CHARACTER));
            EXPECT_EQ(h.selected(IDC_MAILBOX_NAME), r.selection);
        } else {
            EXPECT_EQ(h.result(), 1);
            EXPECT_EQ(stored(r.name.c_str(), "uri"), "imap://h/");
        }
    }
}
