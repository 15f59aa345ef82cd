/*
 * Runs the POP3 back-end against a scripted stream, so no real server is needed. A test queues the
 * server's answers with say() before the call that reads them, in the order the dialogue needs
 * them, then compares the result or the text of the thrown error. written() gathers what the
 * client has sent since the stream was installed, which shows the commands and their order. For a
 * fetch the outcome also lies in the box: mails holds the messages to show, cache the uids that
 * need no further TOP.
 */
#include "mailbox/pop3.h"
#include "mailbox/scripted_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using scripted::box;
using scripted::message;

// The script is shared because install() takes ownership of the stream, while the test still has
// to feed answers and read back what was sent.
struct pop : ::testing::Test {
    std::shared_ptr<scripted_stream::script> server = std::make_shared<scripted_stream::script>();
    pop3 b;
    box m;
    uri::parts uri{"pop", "joe", "mail.example", "110", "", ""};
    pop() { b.install(std::make_unique<scripted_stream>(server)); }
};

// "+OK" counts only in upper case, at the very start, and followed by a space or the end of the
// line; so "+OKAY" is negative although it begins with the same three characters.
TEST_F(pop, status_words)
{
    struct row {
        std::string line;
        bool positive;
    } const rows[] = {
        {"+OK", true},    {"+OK ready", true}, {"+OK  two spaces", true},
        {"+OKAY", false}, {"+ok", false},      {"-ERR no", false},
        {"", false},      {" +OK", false},
    };
    for (auto const& r : rows) server->say(r.line + "\r\n");
    for (auto const& r : rows) EXPECT_EQ(b.status(false), r.positive) << r.line;
    server->say("-ERR [AUTH] Authentication failed.\r\n");
    EXPECT_EQ(message([&] { b.status(true); }), "-ERR [AUTH] Authentication failed.");
}

// Only the first run of spaces splits a line: "SASL plain  login" gives the key SASL and keeps
// both spaces inside the value. An empty line is an entry with two empty strings and does not end
// the list.
TEST_F(pop, list_unstuffs_splits_and_upper_cases)
{
    server->say("uidl\r\nSASL plain  login\r\n..dotted key\r\n\r\ntop \r\n.\r\nnext\r\n");
    std::vector<pop3::entry> const expected = {
        {"UIDL", ""}, {"SASL", "PLAIN  LOGIN"}, {".DOTTED", "KEY"}, {"", ""}, {"TOP", ""}};
    EXPECT_EQ(b.list(true), expected);
    // The list must stop right after its "." line, or the answer to the following command would be
    // lost.
    EXPECT_EQ(b.readline(), "next");
    // Without upper-casing the value stays as sent, which UIDL needs because uids that differ only
    // in case are different messages.
    server->say("1 AbC\r\n2  x.y\r\n.\r\n");
    std::vector<pop3::entry> const kept = {{"1", "AbC"}, {"2", "x.y"}};
    EXPECT_EQ(b.list(false), kept);
}

TEST_F(pop, header_drops_the_body_and_unstuffs)
{
    // Four answers: a header with a body, a header ended by the "." line without a blank line,
    // nothing at all, and a body whose ".." line must not be taken for the end.
    server->say("Subject: hi\r\n..From: dots\r\n\r\nbody line\r\n.\r\n")
        .say("Subject: no body\r\n.\r\n")
        .say(".\r\n")
        .say("\r\n..\r\n.\r\nafter\r\n");
    EXPECT_EQ(b.header(), "Subject: hi\r\n.From: dots\r\n");
    EXPECT_EQ(b.header(), "Subject: no body\r\n");
    EXPECT_EQ(b.header(), "");
    EXPECT_EQ(b.header(), "");
    EXPECT_EQ(b.readline(), "after");
}

// The refusal sent in the same read as the answer to STLS came before encryption, so it must be
// dropped. If it stayed in the buffer, it would pass for the answer to the second CAPA and shift
// the later answers by one.
TEST_F(pop, login_upgrades_with_stls_and_asks_again)
{
    server->say("+OK POP3 ready\r\n")
        .say("+OK\r\nuidl\r\nstls\r\nuser\r\n.\r\n")
        .say("+OK Begin TLS\r\n-ERR injected in the clear\r\n")
        .say("+OK\r\nUIDL\r\nUSER\r\n.\r\n+OK\r\n+OK Logged in.\r\n");
    EXPECT_FALSE(b.login(uri, "secret"));
    EXPECT_EQ(server->written(), "CAPA\r\nSTLS\r\nCAPA\r\nUSER joe\r\nPASS secret\r\n");
    EXPECT_EQ(server->upgrades, std::vector<std::string>{"mail.example"});
    EXPECT_TRUE(b.stream()->tls());
}

// Without a capability list there is nothing to check for UIDL or USER and no STLS offer, so the
// login goes on instead of failing.
TEST_F(pop, negative_capa_goes_straight_to_user_and_pass)
{
    server->say("+OK\r\n-ERR what\r\n+OK\r\n+OK\r\n");
    b.login(uri, "pw");
    EXPECT_EQ(server->written(), "CAPA\r\nUSER joe\r\nPASS pw\r\n");
    EXPECT_TRUE(server->upgrades.empty());
}

// The second argument makes the stream encrypted from the start; STLS is still in the
// capabilities, and login must ignore it.
TEST(pop3, encrypted_stream_sends_no_stls)
{
    auto s = std::make_shared<scripted_stream::script>();
    pop3 b;
    b.install(std::make_unique<scripted_stream>(s, true));
    s->say("+OK\r\n+OK\r\nUIDL\r\nSTLS\r\nUSER\r\n.\r\n+OK\r\n+OK\r\n");
    b.login({"pop+ssl", "joe", "h", "", "", ""}, "pw");
    EXPECT_EQ(s->written(), "CAPA\r\nUSER joe\r\nPASS pw\r\n");
}

// The written column shows how far a login got. With USER missing from the capabilities it stops
// before the user name goes out, and after STLS only the second list counts: USER in the first one
// does not help.
TEST(pop3, login_failures_and_what_was_sent_before_them)
{
    // One string per read: what follows an accepted STLS must arrive in a read of its own.
    struct row {
        std::vector<std::string> script;
        std::string error, written;
    } const rows[] = {
        {{"-ERR busy\r\n"}, "-ERR busy", ""},
        {{"+OK\r\n+OK\r\nUSER\r\nTOP\r\n.\r\n"}, "server not support UIDL command", "CAPA\r\n"},
        {{"+OK\r\n+OK\r\n.\r\n"}, "server not support UIDL command", "CAPA\r\n"},
        {{"+OK\r\n+OK\r\nUIDL\r\n.\r\n"}, "login disabled", "CAPA\r\n"},
        {{"+OK\r\n+OK\r\nUIDL\r\nSTLS\r\nUSER\r\n.\r\n+OK\r\n",
          "+OK\r\nUIDL\r\nSASL PLAIN\r\n.\r\n"},
         "login disabled",
         "CAPA\r\nSTLS\r\nCAPA\r\n"},
        {{"+OK\r\n+OK\r\nUIDL\r\nSTLS\r\nUSER\r\n.\r\n-ERR no tls\r\n"},
         "-ERR no tls",
         "CAPA\r\nSTLS\r\n"},
        {{"+OK\r\n-ERR\r\n-ERR unknown user\r\n"}, "-ERR unknown user", "CAPA\r\nUSER joe\r\n"},
        {{"+OK\r\n-ERR\r\n+OK\r\n-ERR [AUTH] bad\r\n"},
         "-ERR [AUTH] bad",
         "CAPA\r\nUSER joe\r\nPASS pw\r\n"},
    };
    for (auto const& r : rows) {
        auto s = std::make_shared<scripted_stream::script>();
        pop3 b;
        b.install(std::make_unique<scripted_stream>(s));
        for (auto const& step : r.script) s->say(step);
        EXPECT_EQ(message([&] {
                      b.login({"pop", "joe", "h", "", "", ""}, "pw");
                  }),
                  r.error)
            << r.error;
        EXPECT_EQ(s->written(), r.written) << r.error;
    }
}

// Even CAPA is not sent, so both values are checked before the dialogue starts. The NUL row passes
// a length of 3, since the string would otherwise end at "p" and be valid.
TEST(pop3, line_breaks_in_credentials_are_refused_before_anything_is_sent)
{
    struct row {
        std::string user, password, error;
    } const rows[] = {
        {"joe\r\nDELE 1", "pw", "invalid character in user name"},
        {"joe", "pw\r", "invalid character in password"},
        {"joe", std::string("p\0w", 3), "invalid character in password"},
    };
    for (auto const& r : rows) {
        auto s = std::make_shared<scripted_stream::script>();
        pop3 b;
        b.install(std::make_unique<scripted_stream>(s));
        // These answers would carry a login to its end, so a missing check shows up as a login
        // without an error.
        s->say("+OK\r\n-ERR\r\n+OK\r\n+OK\r\n");
        EXPECT_EQ(message([&] { b.login({"pop", r.user, "h", "", "", ""}, r.password); }), r.error);
        EXPECT_EQ(s->written(), "");
    }
}

// A positive answer to TOP. `extra` holds further header lines, which must bring their own CR LF
// because the blank line follows directly.
std::string top(std::string const& subject, std::string const& extra = "")
{
    return "+OK\r\nSubject: " + subject + "\r\n" + extra + "\r\nbody\r\n.\r\n";
}

// Both messages are unread and shown, but u2 was in the list before, so only u1 counts as new and
// the result is 1. The known message comes first although the server lists it second, with its
// subject read afresh: "old two" becomes "two".
TEST_F(pop, fetch_default_mode_shows_every_unread_message_known_first)
{
    m.mails = {{"u2", "old two", "", -1}};
    server->say("+OK\r\n1 u1\r\n2 u2\r\n.\r\n").say(top("one")).say(top("two"));
    EXPECT_EQ(b.fetch(m, uri), 1);
    EXPECT_EQ(server->written(), "UIDL\r\nTOP 1 0\r\nTOP 2 0\r\n");
    ASSERT_EQ(m.mails.size(), 2u);
    EXPECT_EQ(m.mails[0].subject, "two");
    EXPECT_EQ(m.mails[1].subject, "one");
    EXPECT_TRUE(m.cache.empty());
}

// The cache spares u3 its TOP, and "gone" drops out because the server no longer lists it. u1 is
// read by its Status field, so it enters the cache and is not shown.
TEST_F(pop, read_messages_are_cached_and_not_fetched_again)
{
    m.cache = {"gone", "u3"};
    server->say("+OK\r\n1 u1\r\n2 u2\r\n3 u3\r\n.\r\n")
        .say(top("read", "Status: RO\r\n"))
        .say(top("unread", "Status: O\r\n"));
    EXPECT_EQ(b.fetch(m, uri), 1);
    EXPECT_EQ(server->written(), "UIDL\r\nTOP 1 0\r\nTOP 2 0\r\n");
    EXPECT_EQ(m.cache, (std::vector<std::string>{"u1", "u3"}));
    ASSERT_EQ(m.mails.size(), 1u);
    EXPECT_EQ(m.mails[0].uid, "u2");

    // Now u1 is cached too, while the unread u2 needs another TOP to learn whether it has been
    // read since. It is already in mails, so the result is 0.
    server->say("+OK\r\n1 u1\r\n2 u2\r\n.\r\n").say(top("unread"));
    EXPECT_EQ(b.fetch(m, uri), 0);
    EXPECT_EQ(server->written(), "UIDL\r\nTOP 1 0\r\nTOP 2 0\r\nUIDL\r\nTOP 2 0\r\n");
}

// In this mode the cache means "already reported": u1 leaves the list without a TOP, and u2 is
// cached as soon as it is reported, although it is unread.
TEST_F(pop, recent_only_reports_each_message_once)
{
    uri.fragment = "recent";
    m.mails = {{"u1", "one", "", -1}};
    m.cache = {"u1"};
    server->say("+OK\r\n1 u1\r\n.\r\n");
    EXPECT_EQ(b.fetch(m, uri), 0);
    EXPECT_TRUE(m.mails.empty());
    EXPECT_EQ(m.cache, std::vector<std::string>{"u1"});

    server->say("+OK\r\n1 u1\r\n2 u2\r\n.\r\n").say(top("two"));
    EXPECT_EQ(b.fetch(m, uri), 1);
    ASSERT_EQ(m.mails.size(), 1u);
    EXPECT_EQ(m.mails[0].subject, "two");
    EXPECT_EQ(m.cache, (std::vector<std::string>{"u1", "u2"}));
}

// The fragment is compared with its case. The empty cache tells the modes apart, since the recent
// mode would have stored u1.
TEST_F(pop, fragment_other_than_recent_is_default_mode)
{
    uri.fragment = "Recent";
    server->say("+OK\r\n1 u1\r\n.\r\n").say(top("one"));
    EXPECT_EQ(b.fetch(m, uri), 1);
    EXPECT_TRUE(m.cache.empty());
}

// The second TOP fails after the first header has arrived. Neither list may show half a fetch: u9
// stays in the cache although the listing lacks it, so the new lists must replace the old ones
// only at the end.
TEST_F(pop, failed_fetch_keeps_both_lists)
{
    m.mails = {{"u1", "one", "", -1}};
    m.cache = {"u9"};
    server->say("+OK\r\n1 u1\r\n2 u2\r\n.\r\n").say(top("one")).say("-ERR no such message\r\n");
    EXPECT_EQ(message([&] { b.fetch(m, uri); }), "-ERR no such message");
    ASSERT_EQ(m.mails.size(), 1u);
    EXPECT_EQ(m.mails[0].subject, "one");
    EXPECT_EQ(m.cache, std::vector<std::string>{"u9"});
}

TEST_F(pop, logout_sends_quit)
{
    server->say("+OK bye\r\n");
    b.logout();
    EXPECT_EQ(server->written(), "QUIT\r\n");
}
} // namespace
