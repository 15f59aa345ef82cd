// The sign-in of the mailbox dialog through the browser: the tests' authorization server
// (scripts/oauth-fixture) and the browser winebrowser starts (scripts/test-browser).
#include <gtest/gtest.h>

#include <string>

#include "dialogs/mailboxdlg.h"
#include "dialogs/test_dialoghost.h"
#include "dialogs/test_settingsfile.h"
#include "mailbox/oauth/test_signin.h"
#include "resources/resource.h"
#include "setting/password.h"
#include "setting/repository.h"
#include "text/win32.h"
#include "winsock/test_network.h"

namespace {
// Registered while the statics are initialised, before a test can run. gtest takes ownership of
// the environment, so nothing here may delete it.
testing::Environment* const sockets = testing::AddGlobalTestEnvironment(new test_network::session);

using testhost::absent;

// Runs the dialog on stored mailboxes whose oauth-* keys name the test server, and on servers
// typed into an open dialog. Both are needed: a sign-in can apply because of a section's own keys
// or because the host is a known one.
class signin_dialog : public testhost::settingsfile {
protected:
    // A mailbox of a server the program does not know, signing in at the test server.
    void oauth_mailbox(const char* name, const char* uri) const
    {
        auto const base = test_signin::server();
        store(name, "uri", uri);
        store(name, "period", "15");
        store(name, "auth", "oauth2");
        store(name, "oauth-authorize", base + "/authorize");
        store(name, "oauth-token", base + "/token");
        store(name, "oauth-scope", "mail offline_access");
        store(name, "oauth-client", "nurvo-test");
    }

    static std::string says(UINT id) { return load_text(GetModuleHandleW(nullptr), id); }
    // Sends the edit notification by hand once the text is set, with the combo box as its source.
    // SendMessageW returns only when the dialog has handled it, so a test can look at the sign-in
    // line straight afterwards.
    static void server_typed(testhost::host& h, const std::string& server)
    {
        h.set_text(IDC_MAILBOX_SERVER, server);
        SendMessageW(h.hwnd, WM_COMMAND, MAKEWPARAM(IDC_MAILBOX_SERVER, CBN_EDITCHANGE),
                     (LPARAM)h.item(IDC_MAILBOX_SERVER));
    }
};
} // namespace

TEST_F(signin_dialog, signing_in_writes_auth_and_a_protected_token_with_ok)
{
    test_signin::use_browser();
    oauth_mailbox("Mail", "imap+ssl://alice@mail.example.org/");
    mailboxdlg d("Mail");
    testhost::host h(d, IDD_MAILBOX);
    EXPECT_TRUE(IsWindowVisible(h.item(IDC_MAILBOX_SIGNIN)));
    EXPECT_EQ(h.text(IDC_MAILBOX_SIGNIN_STATE), says(IDS_NOT_SIGNED_IN));
    h.click(IDC_MAILBOX_SIGNIN);
    // The sign-in goes through another program, so its outcome arrives some time after the click
    // and has to be polled for.
    ASSERT_TRUE(testhost::wait_for([&] {
        return h.text(IDC_MAILBOX_SIGNIN_STATE) == says(IDS_SIGNED_IN);
    })) << "the dialog never said it was signed in; it says \""
        << h.text(IDC_MAILBOX_SIGNIN_STATE) << "\", the browser's log:\n"
        << test_signin::slurp(test_signin::unix_dir() + "/browser.log");
    EXPECT_EQ(h.text(IDC_MAILBOX_SIGNIN), says(IDS_SIGNIN_BUTTON));
    // Nothing is written before OK.
    EXPECT_EQ(stored("Mail", "token"), absent);
    h.click(IDOK);
    EXPECT_EQ(h.result(), 1);
    EXPECT_EQ(stored("Mail", "auth"), "oauth2");
    EXPECT_EQ(stored("Mail", "oauth-client"), "nurvo-test");
    // Raw key and decoded token are compared: a token that reads back but differs from the stored
    // text was not written as plain text.
    auto const written = stored("Mail", "token");
    auto const token = setting::read_password(*setting::mailbox_section("Mail"), "token");
    EXPECT_FALSE(token.empty());
    EXPECT_NE(written, token);
    auto const log = test_signin::slurp(test_signin::unix_dir() + "/browser.log");
    // The user part of the mailbox's URI goes along as the hint, here "alice".
    EXPECT_NE(log.find("login_hint=alice"), std::string::npos) << log;
    // The log is searched for UTF-8 while `says` gives narrow text, so the text passes through
    // UTF-16 first.
    EXPECT_NE(log.find(to_narrow(to_wide(says(IDS_SIGNIN_PAGE)), CP_UTF8)), std::string::npos)
        << log;
}

TEST_F(signin_dialog, the_button_shows_where_a_sign_in_applies)
{
    mailboxdlg d("");
    testhost::host h(d, IDD_MAILBOX);
    // A new mailbox has no oauth-* keys and this host is not a known one, so there is nothing to
    // sign in with.
    server_typed(h, "imap+ssl://a@imap.example.com/");
    EXPECT_FALSE(IsWindowVisible(h.item(IDC_MAILBOX_SIGNIN)));
    // The second host is in mixed case, so the lookup of known servers has to ignore case.
    for (auto const* known :
         {"imap+ssl://a@imap.gmail.com/", "pop+ssl://a@Outlook.Office365.com/"}) {
        server_typed(h, known);
        EXPECT_TRUE(IsWindowVisible(h.item(IDC_MAILBOX_SIGNIN))) << known;
        EXPECT_EQ(h.text(IDC_MAILBOX_SIGNIN_STATE), says(IDS_NOT_SIGNED_IN));
    }
    // This build names no client for the providers: the button says so, and nothing starts.
    h.click(IDC_MAILBOX_SIGNIN);
    EXPECT_EQ(to_narrow(h.balloon()), says(IDS_REASON_NO_CLIENT));
    EXPECT_EQ(h.text(IDC_MAILBOX_SIGNIN_STATE), says(IDS_NOT_SIGNED_IN));
}

TEST_F(signin_dialog, the_sign_in_belongs_to_the_account_and_hand_written_keys_stay)
{
    // Host and user decide. The second row changes the host's case, spells out port 993 and adds a
    // folder, yet keeps its token; another user or another host loses it.
    struct row {
        const char* server;
        bool keeps_token;
    } const rows[] = {
        {"imap+ssl://alice@mail.example.org/", true},
        {"imap+ssl://alice@MAIL.example.org:993/INBOX", true},
        {"imap+ssl://bob@mail.example.org/", false},
        {"imap+ssl://alice@other.example.org/", false},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.server);
        oauth_mailbox("Mail", "imap+ssl://alice@mail.example.org/");
        setting::write_password(*setting::mailbox_section("Mail"), "token", "refresh-1");
        mailboxdlg d("Mail");
        testhost::host h(d, IDD_MAILBOX);
        EXPECT_EQ(h.text(IDC_MAILBOX_SIGNIN_STATE), says(IDS_SIGNED_IN));
        server_typed(h, r.server);
        EXPECT_EQ(h.text(IDC_MAILBOX_SIGNIN_STATE),
                  says(r.keeps_token ? IDS_SIGNED_IN : IDS_NOT_SIGNED_IN));
        h.click(IDOK);
        EXPECT_EQ(h.result(), 1);
        auto section = setting::mailbox_section("Mail");
        EXPECT_EQ(setting::read_password(*section, "token"), r.keeps_token ? "refresh-1" : "");
        // The oauth-* keys survive even where the token is dropped, so the edited mailbox can
        // still sign in.
        EXPECT_EQ(stored("Mail", "auth"), "oauth2");
        EXPECT_EQ(stored("Mail", "oauth-scope"), "mail offline_access");
        EXPECT_EQ(stored("Mail", "oauth-token"), test_signin::server() + "/token");
        // The rows share one section name, so the section goes before the next row stores its own.
        profile->erase("Mail");
    }
}

TEST_F(signin_dialog, cancel_ends_the_wait_and_the_dialog_stays_responsive)
{
    // A browser that never comes back: the wait runs until the user cancels it.
    test_signin::use_browser("--no-such-option");
    oauth_mailbox("Mail", "imap+ssl://alice@mail.example.org/");
    mailboxdlg d("Mail");
    testhost::host h(d, IDD_MAILBOX);
    h.click(IDC_MAILBOX_SIGNIN);
    EXPECT_EQ(h.text(IDC_MAILBOX_SIGNIN_STATE), says(IDS_SIGNIN_WAITING));
    EXPECT_EQ(h.text(IDC_MAILBOX_SIGNIN), says(IDS_SIGNIN_CANCEL));
    // A control that still takes and returns text shows that the wait does not block the dialog's
    // thread.
    h.set_text(IDC_MAILBOX_PERIOD, "20");
    EXPECT_EQ(h.text(IDC_MAILBOX_PERIOD), "20");
    h.click(IDC_MAILBOX_SIGNIN);
    EXPECT_EQ(h.text(IDC_MAILBOX_SIGNIN_STATE), says(IDS_NOT_SIGNED_IN));
    // OK after a cancelled sign-in still writes the other settings, but no token.
    h.click(IDOK);
    EXPECT_EQ(h.result(), 1);
    EXPECT_EQ(stored("Mail", "token"), absent);
    EXPECT_EQ(stored("Mail", "period"), "20");
}
