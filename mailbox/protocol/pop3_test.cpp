/*
 * Drives the POP3 client through login, listing, header fetching and logout, and compares the
 * error text, the commands written and the resulting mail and cache lists. Most tests queue the
 * server's answers in a script shared with the stream that the client owns, so the order of the
 * answers has to match the order in which the client reads them. Tests of pipelining also compare
 * how commands group into writes. A second, simulated server answers only commands it has received
 * and has bounded buffers, which turns a deadlock between client and server into an error the test
 * can see.
 */
#include "mailbox/protocol/pop3.h"
#include "mailbox/protocol/test_scripted_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
using scripted::box;
using scripted::message;

// The script is held by shared pointer because install takes the stream away: the test goes on
// adding answers and reading what was written through `server`. Nothing is read on construction,
// so a test that calls login must say the greeting first, while the others start straight at the
// method they exercise.
struct pop : ::testing::Test {
    std::shared_ptr<scripted_stream::script> server = std::make_shared<scripted_stream::script>();
    pop3 b;
    box m;
    uri::parts uri{"pop", "joe", "mail.example", "110", "", ""};
    pop() { b.install(std::make_unique<scripted_stream>(server)); }
};

// The whole first word has to equal "+OK", case included. "+OKAY" fails because the word runs on,
// and " +OK" fails because the text before its first space is empty. An empty line is negative as
// well, not an error.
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
    // With `must` set, the negative line itself becomes the error text, so the server's own
    // explanation reaches the caller unshortened.
    server->say("-ERR [AUTH] Authentication failed.\r\n");
    EXPECT_EQ(message([&] { b.status(true); }), "-ERR [AUTH] Authentication failed.");
}

TEST_F(pop, list_unstuffs_splits_and_upper_cases)
{
    // The dot is taken off before the split, so "..dotted key" becomes ".dotted key" and then the
    // key ".DOTTED" with the value "KEY". An empty line yields an empty pair and does not end the
    // list, and "top " gets an empty value because nothing but spaces follows the key.
    server->say("uidl\r\nSASL plain  login\r\n..dotted key\r\n\r\ntop \r\n.\r\nnext\r\n");
    std::vector<pop3::entry> const expected = {
        {"UIDL", ""}, {"SASL", "PLAIN  LOGIN"}, {".DOTTED", "KEY"}, {"", ""}, {"TOP", ""}};
    EXPECT_EQ(b.list(true), expected);
    // The line behind the terminator must still be there: list stops at "." and leaves the next
    // answer to whoever reads next.
    EXPECT_EQ(b.readline(), "next");
    // Unique ids are case-sensitive, so the listing is read without upper-casing. The two spaces
    // in "2  x.y" count as one separator.
    server->say("1 AbC\r\n2  x.y\r\n.\r\n");
    std::vector<pop3::entry> const kept = {{"1", "AbC"}, {"2", "x.y"}};
    EXPECT_EQ(b.list(false), kept);
}

TEST_F(pop, header_drops_the_body_and_unstuffs)
{
    // Four responses in a row: one with a body, one that ends without a blank line, one with no
    // lines at all, and one whose body holds "..". That last line is a stuffed dot and not the
    // terminator, as the comparison with "." is made on the raw line; taking it for the end would
    // leave the real "." to be read in place of "after".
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

TEST_F(pop, login_upgrades_with_stls_and_asks_again)
{
    // The capability names are in lower case, so login finds them only because list upper-cases
    // them. The injected -ERR shares a read with the answer to STLS and therefore sits in the
    // client's buffer when the upgrade begins. If it were not dropped there, it would be taken for
    // the answer to the second CAPA and fail the login.
    server->say("+OK POP3 ready\r\n")
        .say("+OK\r\nuidl\r\nstls\r\nuser\r\n.\r\n")
        .say("+OK Begin TLS\r\n-ERR injected in the clear\r\n")
        .say("+OK\r\nUIDL\r\nUSER\r\n.\r\n+OK\r\n+OK Logged in.\r\n");
    EXPECT_FALSE(b.login(uri, "secret"));
    EXPECT_EQ(server->written(), "CAPA\r\nSTLS\r\nCAPA\r\nUSER joe\r\nPASS secret\r\n");
    EXPECT_EQ(server->upgrades, std::vector<std::string>{"mail.example"});
    EXPECT_TRUE(b.stream()->tls());
}

TEST_F(pop, negative_capa_goes_straight_to_user_and_pass)
{
    // A refused CAPA returns an empty capability list before the checks for UIDL and USER, so
    // login goes on. This differs from a CAPA that succeeds with an empty list, which fails for
    // want of UIDL.
    server->say("+OK\r\n-ERR what\r\n+OK\r\n+OK\r\n");
    b.login(uri, "pw");
    EXPECT_EQ(server->written(), "CAPA\r\nUSER joe\r\nPASS pw\r\n");
    EXPECT_TRUE(server->upgrades.empty());
}

TEST(pop3, encrypted_stream_sends_no_stls)
{
    auto s = std::make_shared<scripted_stream::script>();
    pop3 b;
    b.install(std::make_unique<scripted_stream>(s, true));
    // STLS is listed on purpose: the client must pass over it because the stream already reports
    // TLS.
    s->say("+OK\r\n+OK\r\nUIDL\r\nSTLS\r\nUSER\r\n.\r\n+OK\r\n+OK\r\n");
    b.login({"pop+ssl", "joe", "h", "", "", ""}, "pw");
    EXPECT_EQ(s->written(), "CAPA\r\nUSER joe\r\nPASS pw\r\n");
}

// The written text shows how far each login got. UIDL is checked before STLS and USER, so a server
// without it gets nothing after CAPA. In the row with two capability lists the second one lacks
// USER, and the login fails although the first one had it: the list read over TLS replaces the
// earlier one.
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

// The script would carry a login to its end, so the empty output shows that the check on the
// credentials comes before CAPA. The NUL row passes an explicit length of 3, since a string built
// from the bare literal would stop at "p".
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
        s->say("+OK\r\n-ERR\r\n+OK\r\n+OK\r\n");
        EXPECT_EQ(message([&] { b.login({"pop", r.user, "h", "", "", ""}, r.password); }), r.error);
        EXPECT_EQ(s->written(), "");
    }
}

// One complete answer to TOP. `extra` holds further header lines and must end in CR LF itself,
// because the "\r\n" after it is the blank line that separates header and body.
std::string top(std::string const& subject, std::string const& extra = "")
{
    return "+OK\r\nSubject: " + subject + "\r\n" + extra + "\r\nbody\r\n.\r\n";
}

// u2 is already in the box, so it counts as known and u1 alone counts as new, which gives the
// result 1. Known mails come first whatever their place in the listing, and their headers are read
// again: "two" replaces "old two". Neither message has a Status field that marks it read, so the
// cache stays empty.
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

TEST_F(pop, read_messages_are_cached_and_not_fetched_again)
{
    // The new cache is built from the listing alone, so "gone" drops out because the server no
    // longer has it, while u3 stays without a TOP. u1 joins it because its Status field marks it
    // as read; u2 is unread and ends up among the mails.
    m.cache = {"gone", "u3"};
    server->say("+OK\r\n1 u1\r\n2 u2\r\n3 u3\r\n.\r\n")
        .say(top("read", "Status: RO\r\n"))
        .say(top("unread", "Status: O\r\n"));
    EXPECT_EQ(b.fetch(m, uri), 1);
    EXPECT_EQ(server->written(), "UIDL\r\nTOP 1 0\r\nTOP 2 0\r\n");
    EXPECT_EQ(m.cache, (std::vector<std::string>{"u1", "u3"}));
    ASSERT_EQ(m.mails.size(), 1u);
    EXPECT_EQ(m.mails[0].uid, "u2");

    // At the second check u1 is in the cache and costs no command. u2 is asked for again, since an
    // unread message may have been read elsewhere, but it is in the box by now and so the result
    // is 0.
    server->say("+OK\r\n1 u1\r\n2 u2\r\n.\r\n").say(top("unread"));
    EXPECT_EQ(b.fetch(m, uri), 0);
    EXPECT_EQ(server->written(), "UIDL\r\nTOP 1 0\r\nTOP 2 0\r\nUIDL\r\nTOP 2 0\r\n");
}

// In this mode an id enters the cache as soon as its message has been reported, read or not. A
// cached message is not fetched and not carried over either, so "one" leaves the mail list at the
// next check and u2 is reported alone.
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

TEST_F(pop, fragment_other_than_recent_is_default_mode)
{
    // The fragment is compared case-sensitively, so "Recent" does not switch the mode and the
    // unread message stays out of the cache.
    uri.fragment = "Recent";
    server->say("+OK\r\n1 u1\r\n.\r\n").say(top("one"));
    EXPECT_EQ(b.fetch(m, uri), 1);
    EXPECT_TRUE(m.cache.empty());
}

TEST_F(pop, failed_fetch_keeps_both_lists)
{
    m.mails = {{"u1", "one", "", -1}};
    m.cache = {"u9"};
    // The first header arrives whole and the second TOP is refused. fetch gathers its results in
    // local lists and swaps them into the box after the last answer, so the failure leaves no
    // half-updated state behind.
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

// Begins with the status line, so it answers a CAPA by itself. It lists no STLS, which keeps a
// login on a plain stream to two writes.
std::string const pipelining_caps = "+OK\r\nUIDL\r\nPIPELINING\r\nUSER\r\n.\r\n";

// What decides is the last capability list read. A PIPELINING seen before STLS but missing
// afterwards leaves USER and PASS in separate writes, and one that appears only after the upgrade
// is used.
TEST(pop3, user_and_pass_share_a_write_only_when_the_connection_pipelines)
{
    // One string per read, as the server answers each write.
    struct row {
        std::string name;
        std::vector<std::string> script;
        std::vector<std::string> bursts;
    } const rows[] = {
        {"pipelining",
         {"+OK\r\n", pipelining_caps, "+OK\r\n+OK\r\n"},
         {"CAPA\r\n", "USER joe\r\nPASS pw\r\n"}},
        {"in lower case",
         {"+OK\r\n", "+OK\r\nuidl\r\npipelining\r\nuser\r\n.\r\n", "+OK\r\n+OK\r\n"},
         {"CAPA\r\n", "USER joe\r\nPASS pw\r\n"}},
        {"no pipelining",
         {"+OK\r\n", "+OK\r\nUIDL\r\nUSER\r\n.\r\n", "+OK\r\n", "+OK\r\n"},
         {"CAPA\r\n", "USER joe\r\n", "PASS pw\r\n"}},
        {"CAPA refused",
         {"+OK\r\n", "-ERR\r\n", "+OK\r\n", "+OK\r\n"},
         {"CAPA\r\n", "USER joe\r\n", "PASS pw\r\n"}},
        // What came before the upgrade may have been forged on the way.
        {"pipelining only in the clear",
         {"+OK\r\n", "+OK\r\nUIDL\r\nSTLS\r\nPIPELINING\r\nUSER\r\n.\r\n", "+OK\r\n",
          "+OK\r\nUIDL\r\nUSER\r\n.\r\n", "+OK\r\n", "+OK\r\n"},
         {"CAPA\r\n", "STLS\r\n", "CAPA\r\n", "USER joe\r\n", "PASS pw\r\n"}},
        {"pipelining only over TLS",
         {"+OK\r\n", "+OK\r\nUIDL\r\nSTLS\r\nUSER\r\n.\r\n", "+OK\r\n", pipelining_caps,
          "+OK\r\n+OK\r\n"},
         {"CAPA\r\n", "STLS\r\n", "CAPA\r\n", "USER joe\r\nPASS pw\r\n"}},
    };
    for (auto const& r : rows) {
        auto s = std::make_shared<scripted_stream::script>();
        pop3 b;
        b.install(std::make_unique<scripted_stream>(s));
        for (auto const& step : r.script) s->say(step);
        EXPECT_EQ(message([&] {
                      b.login({"pop", "joe", "h", "", "", ""}, "pw");
                  }),
                  "(no error)")
            << r.name;
        EXPECT_EQ(s->bursts(), r.bursts) << r.name;
    }
}

// Both commands are out before the first answer is read, so the writes are the same in both rows.
// The error must come from the first refusal: "-ERR no user", the answer to PASS, stays unread.
TEST(pop3, refused_user_or_pass_under_pipelining_fails_with_its_own_line)
{
    struct row {
        std::string answers, error;
    } const rows[] = {
        {"-ERR unknown user\r\n-ERR no user\r\n", "-ERR unknown user"},
        {"+OK\r\n-ERR [AUTH] bad\r\n", "-ERR [AUTH] bad"},
    };
    for (auto const& r : rows) {
        auto s = std::make_shared<scripted_stream::script>();
        pop3 b;
        b.install(std::make_unique<scripted_stream>(s));
        s->say("+OK\r\n").say(pipelining_caps).say(r.answers);
        EXPECT_EQ(message([&] { b.login({"pop", "joe", "h", "", "", ""}, "pw"); }), r.error);
        EXPECT_EQ(s->bursts(), (std::vector<std::string>{"CAPA\r\n", "USER joe\r\nPASS pw\r\n"}));
    }
}

// Starts with a client that is logged in and knows the server pipelines. The base constructor has
// installed the stream by the time the login runs, and that login uses up the greeting, the
// capabilities and both +OK lines, so a test says just the answers to its own commands.
struct piped : pop {
    piped()
    {
        server->say("+OK\r\n").say(pipelining_caps).say("+OK\r\n+OK\r\n");
        b.login(uri, "pw");
    }
    // The writes after the login's two.
    std::vector<std::string> fetch_bursts()
    {
        // The two skipped are CAPA and the joint USER and PASS; a login that wrote more often
        // would shift every expectation built on this.
        auto all = server->bursts();
        return {all.begin() + 2, all.end()};
    }
};

// Each TOP takes 9 bytes with its CR LF, far below the window of 8192, so the first top-up sends
// both and puts QUIT behind them. logout then writes nothing and just reads "+OK bye". The cached
// u2 leaves a gap in the numbers asked for.
TEST_F(piped, every_top_in_one_write_with_quit_behind_the_last)
{
    m.cache = {"u2"};
    m.mails = {{"u3", "three", "", -1}};
    server->say("+OK\r\n1 u1\r\n2 u2\r\n3 u3\r\n.\r\n")
        .say(top("one"))
        .say(top("three"))
        .say("+OK bye\r\n");
    EXPECT_EQ(b.fetch(m, uri), 1);
    b.logout();
    EXPECT_EQ(fetch_bursts(),
              (std::vector<std::string>{"UIDL\r\n", "TOP 1 0\r\nTOP 3 0\r\nQUIT\r\n"}));
    ASSERT_EQ(m.mails.size(), 2u);
    EXPECT_EQ(m.mails[0].subject, "three");
    EXPECT_EQ(m.mails[1].subject, "one");
    EXPECT_EQ(m.cache, std::vector<std::string>{"u2"});
}

// With every listed message cached there is no TOP to write, so the window is never topped up and
// QUIT is not queued. logout has to send it.
TEST_F(piped, nothing_to_fetch_leaves_quit_to_the_logout)
{
    m.cache = {"u1"};
    server->say("+OK\r\n1 u1\r\n.\r\n").say("+OK bye\r\n");
    EXPECT_EQ(b.fetch(m, uri), 0);
    b.logout();
    EXPECT_EQ(fetch_bursts(), (std::vector<std::string>{"UIDL\r\n", "QUIT\r\n"}));
}

// QUIT is already on its way when the refusal is read, yet the box must come out as it went in,
// just as without pipelining.
TEST_F(piped, refused_top_fails_the_fetch_and_keeps_both_lists)
{
    m.mails = {{"u1", "one", "", -1}};
    m.cache = {"u9"};
    server->say("+OK\r\n1 u1\r\n2 u2\r\n.\r\n").say(top("one")).say("-ERR no such message\r\n");
    EXPECT_EQ(message([&] { b.fetch(m, uri); }), "-ERR no such message");
    ASSERT_EQ(m.mails.size(), 1u);
    EXPECT_EQ(m.cache, std::vector<std::string>{"u9"});
}

// Numbers go back to the server in commands and ids are kept, so a stray control character in
// either could split a line. A bare LF does not end a line for the reader: "1\nDELE 1 a" arrives
// as one line with the key "1\nDELE". A line with a leading space has an empty key and fails on
// its number, whereas "1" and "1 " have an empty id. The first literal is split so that "cd" is
// not read as part of the hexadecimal escape.
TEST(pop3, listing_that_would_break_a_command_line_or_the_cache_fails_the_fetch)
{
    struct row {
        std::string line, error;
    } const rows[] = {
        {"1 ab\x01"
         "cd",
         "invalid unique id"},
        {"1 a\rb", "invalid unique id"},
        {"1 a\nTOP 2 0", "invalid unique id"},
        {"1 a b", "invalid unique id"},
        {"1 a\x7f", "invalid unique id"},
        {"1 caf\xc3\xa9", "invalid unique id"},
        {"1", "invalid unique id"},
        {"1 ", "invalid unique id"},
        {"1\nDELE 1 a", "invalid message number"},
        {"1\tx a", "invalid message number"},
        {"+1 a", "invalid message number"},
        {"0x1 a", "invalid message number"},
        {"\xef\xbc\x91 a", "invalid message number"},
        {" 1 a", "invalid message number"},
    };
    // Both modes must reject the listing alike, since the check runs before the first TOP is
    // built.
    for (bool pipelining : {false, true}) {
        for (auto const& r : rows) {
            auto s = std::make_shared<scripted_stream::script>();
            pop3 b;
            b.install(std::make_unique<scripted_stream>(s));
            s->say("+OK\r\n")
                .say(pipelining ? pipelining_caps : "+OK\r\nUIDL\r\nUSER\r\n.\r\n")
                .say("+OK\r\n")
                .say("+OK\r\n");
            b.login({"pop", "joe", "h", "", "", ""}, "pw");
            std::string const before = s->written();
            box m;
            m.mails = {{"u1", "kept", "", -1}};
            m.cache = {"c"};
            // A good line first: nothing is fetched before the whole listing is checked.
            s->say("+OK\r\n7 u7\r\n" + r.line + "\r\n.\r\n").say(top("seven"));
            EXPECT_EQ(message([&] {
                          b.fetch(m, {"pop", "joe", "h", "", "", ""});
                      }),
                      r.error)
                << r.line;
            EXPECT_EQ(s->written(), before + "UIDL\r\n") << r.line;
            ASSERT_EQ(m.mails.size(), 1u);
            EXPECT_EQ(m.cache, std::vector<std::string>{"c"});
        }
    }
}

// Lines made by `line` (0, 1, ...) until `bytes` are said, in reads of a few KB as a socket
// gives them, and then `last`.
void say_lines(scripted_stream::script& s, std::size_t bytes,
               std::function<std::string(std::size_t)> const& line, std::string const& last)
{
    // `total` includes the CR LF of each line, as the client's own count does, so limit + 1 here
    // is sure to pass the limit there. The loop stops at the first line that reaches `bytes`.
    std::string chunk;
    for (std::size_t i = 0, total = 0; total < bytes; ++i) {
        std::string const next = line(i) + "\r\n";
        total += next.size();
        chunk += next;
        // A moved-from string holds an unspecified value, so it is cleared before the next lines
        // are appended.
        if (chunk.size() >= 8192) s.say(std::move(chunk)), chunk.clear();
    }
    s.say(chunk + last);
}

// The data ends in a proper "." line, so a reader that missed the limit would return normally and
// show up as "(no error)" instead of running out of script. The short lines take 5 bytes each on
// the wire, so a quarter of the limit makes limit / 20 entries; at 64 bytes of bookkeeping each
// they count as 69 * limit / 20, about 3.5 times the limit. The body row checks that dropped lines
// count too.
TEST(pop3, multi_line_answers_past_the_limit_fail)
{
    std::size_t const limit = mailbox::backend::response_limit;
    struct row {
        std::string name, start;
        std::size_t bytes;
        std::function<std::string(std::size_t)> line;
        std::function<void(pop3&)> read;
    } const rows[] = {
        {"listing", "", limit + 1,
         [](std::size_t i) { return std::to_string(i + 1) + " " + std::string(60, 'u'); },
         [](pop3& b) { b.list(false); }},
        // Very short lines cost their entries' bookkeeping: a quarter of the limit in bytes
        // would hold several times the limit.
        {"short lines", "", limit / 4, [](std::size_t) { return "1 a"; },
         [](pop3& b) { b.list(false); }},
        {"header", "", limit + 1, [](std::size_t) { return "X-Filler: " + std::string(990, 'x'); },
         [](pop3& b) { b.header(); }},
        {"body", "Subject: s\r\n\r\n", limit + 1, [](std::size_t) { return std::string(998, 'b'); },
         [](pop3& b) { b.header(); }},
    };
    for (auto const& r : rows) {
        auto s = std::make_shared<scripted_stream::script>();
        pop3 b;
        b.install(std::make_unique<scripted_stream>(s));
        if (!r.start.empty()) s->say(r.start);
        say_lines(*s, r.bytes, r.line, ".\r\n");
        EXPECT_EQ(message([&] { r.read(b); }), "response too long") << r.name;
    }
}

// The counterpart to the limit tests: a big but ordinary maildrop must not trip the bookkeeping
// charge. The lines come to 2,388,895 bytes, and entries of 64 bytes would add 6,400,000 to that,
// so lowering the limit or enlarging the entry can break this test.
TEST_F(pop, large_listing_within_the_limit_is_read_whole)
{
    // Dovecot's ids are 16 hexadecimal digits.
    std::size_t const n = 100000;
    auto const uid_line = [](std::size_t i) {
        char id[17];
        std::snprintf(id, sizeof id, "%016zx", i);
        return std::to_string(i + 1) + " " + id;
    };
    std::size_t bytes = 0;
    // Adds up the exact size of n lines, so that say_lines stops after precisely n of them.
    for (std::size_t i = 0; i < n; ++i) bytes += uid_line(i).size() + 2;
    say_lines(*server, bytes, uid_line, ".\r\n");
    auto const listing = b.list(false);
    ASSERT_EQ(listing.size(), n);
    EXPECT_EQ(listing.back().first, std::to_string(n));
}

TEST(pop3, endless_capabilities_fail_before_credentials)
{
    auto s = std::make_shared<scripted_stream::script>();
    pop3 b;
    b.install(std::make_unique<scripted_stream>(s));
    s->say("+OK\r\n+OK\r\nUIDL\r\nUSER\r\n");
    // The terminator and two +OK lines follow the flood, so without the limit the login would
    // succeed. The output must end at CAPA, before the user name is sent.
    say_lines(
        *s, mailbox::backend::response_limit + 1,
        [](std::size_t) { return "X-CAP " + std::string(60, 'c'); }, ".\r\n+OK\r\n+OK\r\n");
    EXPECT_EQ(message([&] {
                  b.login({"pop", "joe", "h", "", "", ""}, "pw");
              }),
              "response too long");
    EXPECT_EQ(s->written(), "CAPA\r\n");
}
} // namespace

namespace {
// A POP3 server with n unseen messages that answers only what it has received, and flow
// control as TCP gives it: while `output_room` bytes of answers wait unread it takes no more
// commands, and a client that writes more than `input_room` bytes the server has not taken
// would wait for ever, because the server waits for the client to read.
class flowing_server : public mailbox::backend::_stream {
public:
    static constexpr std::size_t output_room = 4096;
    // The client's window does not count the QUIT queued behind the last TOP, so up to 8192 + 6
    // bytes may be outstanding. The 64 extra bytes cover that.
    static constexpr std::size_t input_room = pop3::pipeline_window + 64;

    flowing_server(std::size_t messages, bool pipelining)
        : _messages(messages), _pipelining(pipelining)
    {
    }

    void close() override {}
    std::size_t read(char* data, std::size_t size) override
    {
        // Commands may have been left waiting while the output was full. Earlier reads have made
        // room since, so they are answered now, before the output is judged empty.
        serve();
        // Here a real client would block for ever, as it reads without a complete command
        // outstanding. Throwing turns that hang into a test failure.
        if (_out.empty())
            throw mailbox::error(failure::kind::other, "waits for an answer to nothing");
        std::size_t const n = std::min(size, _out.size());
        std::memcpy(data, _out.data(), n);
        _out.erase(0, n);
        ++_reads;
        return n;
    }
    std::size_t write(char const* data, std::size_t length) override
    {
        // `_in` holds what serve left behind, so this measures the commands still not taken
        // together with the new ones. It stands for a write that blocks while the server itself
        // waits to be read.
        if (_in.size() + length > input_room)
            throw mailbox::error(failure::kind::other, "both sides wait");
        // A burst is everything written between two reads, however many calls it took. The count
        // of reads at the burst's start tells whether a read has happened since.
        if (bursts.empty() || _reads != _burst_reads) bursts.emplace_back(), _burst_reads = _reads;
        bursts.back().append(data, length);
        _in.append(data, length);
        serve();
        return length;
    }
    bool tls() const override { return false; }
    std::unique_ptr<stream> starttls(std::string const&) override { return nullptr; }

    std::vector<std::string> bursts;
    std::size_t tops = 0;

private:
    void serve()
    {
        // Room is checked before a command is taken, so one answer may overshoot. A TOP answer for
        // a one-digit number is 542 bytes: after seven the output holds 3794 and an eighth is
        // taken, and at 4336 the server stops until the client reads. A command without its CR LF
        // stays in `_in`.
        for (std::size_t eol; _out.size() < output_room && (eol = _in.find("\r\n")) != _in.npos;) {
            _out += answer(_in.substr(0, eol));
            _in.erase(0, eol + 2);
        }
    }
    std::string answer(std::string const& command)
    {
        if (command == "CAPA")
            return std::string("+OK\r\nUIDL\r\nUSER\r\n") + (_pipelining ? "PIPELINING\r\n" : "") +
                   ".\r\n";
        if (command.starts_with("USER ") || command.starts_with("PASS ")) return "+OK\r\n";
        if (command == "QUIT") return "+OK bye\r\n";
        if (command == "UIDL") {
            std::string listing = "+OK\r\n";
            for (std::size_t i = 1; i <= _messages; ++i)
                listing += std::to_string(i) + " id" + std::to_string(i) + "\r\n";
            return listing + ".\r\n";
        }
        std::size_t number = 0;
        // A number outside the maildrop falls through to -ERR, which makes the client's fetch
        // throw. The headers carry no Status field, so these messages stay unread at every check.
        if (std::sscanf(command.c_str(), "TOP %zu 0", &number) == 1 && number >= 1 &&
            number <= _messages) {
            ++tops;
            return "+OK\r\nSubject: message " + std::to_string(number) +
                   "\r\nReceived: " + std::string(500, 'r') + "\r\n\r\n.\r\n";
        }
        return "-ERR what\r\n";
    }

    std::size_t _messages;
    bool _pipelining;
    // The greeting lies ready before any command, because login reads it first.
    std::string _in = "", _out = "+OK ready\r\n";
    int _reads = 0, _burst_reads = -1;
};
} // namespace

// Pipelined, CAPA, USER with PASS, and UIDL make three writes, and the TOP commands add one or
// two. For 100 messages they take 992 bytes and fit the window; for 1000 they take 10893, so a
// second write follows once half the window is answered. Without pipelining each command is a
// write of its own: n TOP commands plus CAPA, USER, PASS, UIDL and QUIT make n + 5.
TEST(pop3, first_check_in_a_few_writes_when_the_server_pipelines)
{
    struct row {
        std::size_t messages;
        bool pipelining;
        std::size_t bursts;
    } const rows[] = {
        {10, true, 4},   {100, true, 4},    {1000, true, 5},
        {10, false, 15}, {100, false, 105}, {1000, false, 1005},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::to_string(r.messages) + (r.pipelining ? " pipelined" : " one by one"));
        box m;
        uri::parts const uri{"pop", "joe", "h", "", "", ""};
        // The box outlives the client and server of each check. The messages stay unread and
        // uncached, so the second check fetches all headers again but finds nothing new.
        for (int check = 0; check < 2; ++check) {
            pop3 b;
            auto owned = std::make_unique<flowing_server>(r.messages, r.pipelining);
            // The client takes ownership below; the reference stays good because no STLS is
            // offered and the stream is therefore not replaced while `b` lives.
            flowing_server& server = *owned;
            b.install(std::move(owned));
            int found = -1;
            EXPECT_EQ(message([&] {
                          b.login(uri, "pw");
                          found = b.fetch(m, uri);
                          b.logout();
                      }),
                      "(no error)");
            EXPECT_EQ(found, check ? 0 : static_cast<int>(r.messages));
            // Every unseen header again at the second check, in as many writes.
            EXPECT_EQ(server.tops, r.messages);
            EXPECT_EQ(server.bursts.size(), r.bursts);
            ASSERT_EQ(m.mails.size(), r.messages);
            EXPECT_EQ(m.mails.back().subject, "message " + std::to_string(r.messages));
            ASSERT_FALSE(server.bursts.empty());
            std::string all, tops;
            for (std::string const& burst : server.bursts) all += burst;
            for (std::size_t i = 1; i <= r.messages; ++i)
                tops += "TOP " + std::to_string(i) + " 0\r\n";
            // Compares the joined text, so a command that was lost, repeated or out of order shows
            // up however the writes were divided.
            EXPECT_TRUE(all.ends_with("UIDL\r\n" + tops + "QUIT\r\n"));
            if (r.pipelining)
                EXPECT_TRUE(server.bursts.back().ends_with(" 0\r\nQUIT\r\n"));
            else
                EXPECT_EQ(server.bursts.back(), "QUIT\r\n");
        }
    }
}

// None of these servers lists USER, which a bearer login does not need. XOAUTH2 wins over
// OAUTHBEARER whatever their order on the SASL line. In the renewal row the empty line before the
// second AUTH is the client's reply to the error challenge, which draws the -ERR. When AUTH itself
// is refused no message is written, yet the token has been asked for, because the message is built
// first; hence two requests in "refused twice". Without a usable mechanism the token is not
// requested at all.
TEST(pop3, bearer_logins_and_what_they_send)
{
    std::string const t1 = "dXNlcj1qb2UBYXV0aD1CZWFyZXIgdDEBAQ==";
    std::string const t2 = "dXNlcj1qb2UBYXV0aD1CZWFyZXIgdDIBAQ==";
    std::string const ob = "bixhPWpvZSwBYXV0aD1CZWFyZXIgdDEBAQ==";
    std::string const challenge = "+ eyJzdGF0dXMiOiJpbnZhbGlkX3Rva2VuIn0=\r\n";
    struct row {
        const char* name;
        std::string sasl;
        std::vector<std::string> answers; // after CAPA's answer
        std::string written;              // after CAPA
        int asked;
        std::string error;
    } const rows[] = {
        {"XOAUTH2 on a line of its own",
         "SASL OAUTHBEARER XOAUTH2",
         {"+ \r\n", "+OK in\r\n"},
         "AUTH XOAUTH2\r\n" + t1 + "\r\n",
         1,
         "(no error)"},
        {"OAUTHBEARER when XOAUTH2 is not offered",
         "SASL PLAIN OAUTHBEARER",
         {"+ \r\n", "+OK in\r\n"},
         "AUTH OAUTHBEARER\r\n" + ob + "\r\n",
         1,
         "(no error)"},
        {"a refused token is answered, renewed and tried once more",
         "SASL XOAUTH2",
         {"+ \r\n", challenge, "-ERR [AUTH] no\r\n", "+ \r\n", "+OK in\r\n"},
         "AUTH XOAUTH2\r\n" + t1 + "\r\n\r\nAUTH XOAUTH2\r\n" + t2 + "\r\n",
         2,
         "(no error)"},
        {"refused twice",
         "SASL XOAUTH2",
         {"-ERR no\r\n", "-ERR [AUTH] still no\r\n"},
         "AUTH XOAUTH2\r\nAUTH XOAUTH2\r\n",
         2,
         "-ERR [AUTH] still no"},
        {"no mechanism", "SASL PLAIN", {}, "", 0, "no OAuth mechanism"},
        {"no SASL line at all", "", {}, "", 0, "no OAuth mechanism"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        auto server = std::make_shared<scripted_stream::script>();
        pop3 b;
        b.install(std::make_unique<scripted_stream>(server, true));
        int asked = 0;
        // Renewal must be asked for on the second attempt and not on the first. Numbering the
        // tokens makes a retry with the old one visible in the output.
        b.bearer = [&](bool renew) {
            EXPECT_EQ(renew, asked > 0);
            return "t" + std::to_string(++asked);
        };
        server->say("+OK hi\r\n")
            .say("+OK\r\nUIDL\r\n" + (r.sasl.empty() ? "" : r.sasl + "\r\n") + ".\r\n");
        for (auto const& a : r.answers) server->say(a);
        EXPECT_EQ(message([&] {
                      b.login({"pop+ssl", "joe", "h", "", "", ""}, "password");
                  }),
                  r.error);
        // The password handed to login appears nowhere in the expected text: with a bearer set,
        // USER and PASS are not sent.
        EXPECT_EQ(server->written(), "CAPA\r\n" + r.written);
        EXPECT_EQ(asked, r.asked);
    }
}
