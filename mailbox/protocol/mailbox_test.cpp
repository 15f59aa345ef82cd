#include "mailbox/protocol/backend.h"
#include "mailbox/protocol/failure.h"
#include "mailbox/protocol/test_scripted_stream.h"

#include "winsock/winsock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {
std::string message(auto&& run)
{
    try {
        run();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "(no error)";
}

// Records what the connection looked like at each progress call.
struct box : mailbox {
    struct seen {
        bool idle;
        bool current;
        int recent;
    };
    std::vector<seen> calls;
    std::function<void(bool)> also;
    void progress(bool idle) override
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            calls.push_back({idle, current != nullptr, recent});
        }
        if (also) also(idle);
    }
};

struct connection : ::testing::Test {
    scripted_stream::connecting scripted;
    box m;
    std::shared_ptr<scripted_stream::script> server = std::make_shared<scripted_stream::script>();
    connection()
    {
        scripted_stream::connections.clear();
        scripted_stream::servers = {server};
        m.uri = {"imap", "", "mail.example", "", "", ""};
    }
    ~connection() override { scripted_stream::servers.clear(); }
};

std::string fetched(std::string const& uid)
{
    std::string const header = "Subject: m" + uid + "\r\n\r\n";
    return "* 1 FETCH (UID " + uid + " BODY[HEADER.FIELDS (SUBJECT FROM DATE)] {" +
           std::to_string(header.size()) + "}\r\n" + header + ")\r\n$ OK\r\n";
}

void greet(scripted_stream::script& s, std::string const& caps)
{
    s.say("* OK ready\r\n").answer("* CAPABILITY " + caps + "\r\n$ OK\r\n");
}

// After the login: EXAMINE, then a SEARCH that finds `uids`, each of them new.
void scan(scripted_stream::script& s, std::vector<std::string> const& uids)
{
    std::string found;
    for (auto const& uid : uids) found += " " + uid;
    s.answer("* SEARCH" + found + "\r\n$ OK\r\n");
    for (auto const& uid : uids) s.answer(fetched(uid));
}

TEST_F(connection, schemes_ports_and_connect_functions)
{
    struct row {
        std::string scheme, port, expected_port;
        bool tls;
    } const rows[] = {
        {"imap", "", "143", false},   {"imap+ssl", "", "993", true},   {"pop", "", "110", false},
        {"pop+ssl", "", "995", true}, {"imap", "1143", "1143", false},
    };
    for (auto const& r : rows) {
        scripted_stream::connections.clear();
        scripted_stream::servers = {std::make_shared<scripted_stream::script>()};
        m.uri = {r.scheme, "joe", "mail.example", r.port, "", ""};
        m.family = 23;
        m.verify = 1;
        EXPECT_EQ(message([&] { m.fetch(false); }), "connection closed by server") << r.scheme;
        ASSERT_EQ(scripted_stream::connections.size(), 1u);
        auto const& c = scripted_stream::connections[0];
        EXPECT_EQ(c.tls, r.tls) << r.scheme;
        EXPECT_EQ(c.host, "mail.example");
        EXPECT_EQ(c.port, r.expected_port) << r.scheme;
        EXPECT_EQ(c.family, 23);
        EXPECT_EQ(c.level, 1);
    }
}

TEST_F(connection, unknown_scheme_connects_nothing)
{
    for (std::string const scheme : {"IMAP", "Pop", "imaps", "", "http"}) {
        m.uri.scheme = scheme;
        EXPECT_EQ(message([&] { m.fetch(false); }), "invalid scheme") << scheme;
        EXPECT_EQ(m.recent, -1);
    }
    EXPECT_TRUE(scripted_stream::connections.empty());
}

TEST_F(connection, anonymous_login_and_a_refused_login_keeps_the_lists)
{
    struct row {
        std::string user, password, login;
    } const rows[] = {
        {"", "", "LOGIN ANONYMOUS nurvo@"},
        {"", "guest pw", "LOGIN ANONYMOUS \"guest pw\""},
        {"joe", "", "LOGIN joe \"\""},
    };
    for (auto const& r : rows) {
        auto s = std::make_shared<scripted_stream::script>();
        scripted_stream::servers = {s};
        m.uri.user = r.user;
        m.password = r.password;
        m.mails = {{"3", "kept", "", -1}};
        m.cache = {"kept"};
        m.recent = 5;
        greet(*s, "IMAP4rev1");
        s->answer("$ NO [AUTHENTICATIONFAILED] Authentication failed.\r\n");
        EXPECT_EQ(message([&] { m.fetch(false); }),
                  "NO [AUTHENTICATIONFAILED] Authentication failed.");
        // Nothing goes out behind the LOGIN.
        EXPECT_TRUE(s->written().ends_with(" " + r.login + "\r\n")) << s->written();
        EXPECT_EQ(m.recent, -1);
        ASSERT_EQ(m.mails.size(), 1u);
        EXPECT_EQ(m.mails[0].subject, "kept");
        EXPECT_EQ(m.cache, std::vector<std::string>{"kept"});
    }
}

// Only a negative answer to the login command itself says the name or password is wrong.
TEST_F(connection, refusals_of_the_login_and_other_failures_during_it)
{
    struct row {
        std::string scheme, script, expected;
    } const rows[] = {
        {"imap", "* OK ready\r\n|* CAPABILITY IMAP4rev1\r\n$ OK\r\n|$ NO Use an app password\r\n",
         "login refused: NO Use an app password"},
        {"imap", "* OK ready\r\n|* CAPABILITY IMAP4rev1\r\n$ OK\r\n|$ BAD [CLIENTBUG] no\r\n",
         "login refused: BAD [CLIENTBUG] no"},
        {"imap", "* OK ready\r\n|$ NO capabilities withheld\r\n", "NO capabilities withheld"},
        {"imap", "* OK ready\r\n|* CAPABILITY IMAP4rev1\r\n$ OK\r\n",
         "connection closed by server"},
        {"pop", "+OK\r\n|-ERR\r\n|-ERR [AUTH] unknown user\r\n",
         "login refused: -ERR [AUTH] unknown user"},
        {"pop", "+OK\r\n|-ERR\r\n|+OK\r\n|-ERR [AUTH] Authentication failed.\r\n",
         "login refused: -ERR [AUTH] Authentication failed."},
        {"pop", "-ERR [SYS/TEMP] too many connections\r\n", "-ERR [SYS/TEMP] too many connections"},
    };
    // A refusal is told apart by its type; its message stays the server's reply.
    auto outcome = [&]() -> std::string {
        try {
            m.fetch(false);
        } catch (mailbox::refused const& e) {
            return "login refused: " + std::string(e.what());
        } catch (std::exception const& e) {
            return e.what();
        }
        return {};
    };
    for (auto const& r : rows) {
        auto s = std::make_shared<scripted_stream::script>();
        scripted_stream::servers = {s};
        m.uri = {r.scheme, "joe", "h", "", "", ""};
        m.password = "pw";
        std::string rest = r.script;
        for (std::size_t bar; (bar = rest.find('|')) != std::string::npos; rest.erase(0, bar + 1))
            s->answer(rest.substr(0, bar));
        s->answer(rest);
        EXPECT_EQ(outcome(), r.expected) << r.script;
        EXPECT_EQ(m.recent, -1);
    }
}

TEST_F(connection, imap_without_idle_fetches_once_and_logs_out)
{
    m.uri.user = "joe";
    greet(*server, "IMAP4rev1");
    server->answer("$ OK logged in\r\n");
    server->answer("$ OK [READ-ONLY]\r\n");
    scan(*server, {"7"});
    server->answer("* BYE\r\n$ OK\r\n");
    m.fetch(true);
    EXPECT_EQ(m.recent, 1);
    ASSERT_EQ(m.mails.size(), 1u);
    EXPECT_EQ(m.mails[0].subject, "m7");
    // CAPABILITY; LOGIN alone; EXAMINE with SEARCH; the fetch with the LOGOUT behind it.
    auto const bursts = server->bursts();
    ASSERT_EQ(bursts.size(), 4u);
    EXPECT_NE(bursts[1].find(" LOGIN joe "), std::string::npos);
    EXPECT_EQ(bursts[1].find("\r\n"), bursts[1].size() - 2) << bursts[1];
    EXPECT_NE(bursts[2].find(" EXAMINE INBOX\r\n"), std::string::npos);
    EXPECT_TRUE(bursts[2].ends_with(" UID SEARCH UNSEEN\r\n")) << bursts[2];
    EXPECT_NE(bursts[3].find(" UID FETCH 7 "), std::string::npos);
    EXPECT_TRUE(bursts[3].ends_with(" LOGOUT\r\n")) << bursts[3];
    ASSERT_EQ(m.calls.size(), 1u);
    EXPECT_FALSE(m.calls[0].idle);
    EXPECT_TRUE(m.calls[0].current);
    EXPECT_EQ(m.calls[0].recent, -1);
    EXPECT_EQ(m.current, nullptr);
}

TEST_F(connection, pop_over_tls_never_waits)
{
    m.uri = {"pop+ssl", "joe", "h", "", "", ""};
    m.password = "pw";
    server->say("+OK\r\n+OK\r\nUIDL\r\nSTLS\r\nUSER\r\n.\r\n+OK\r\n+OK\r\n")
        .say("+OK\r\n1 u1\r\n.\r\n")
        .say("+OK\r\nSubject: one\r\n\r\n.\r\n")
        .say("+OK bye\r\n");
    m.fetch(true);
    EXPECT_EQ(m.recent, 1);
    EXPECT_EQ(server->written(), "CAPA\r\nUSER joe\r\nPASS pw\r\nUIDL\r\nTOP 1 0\r\nQUIT\r\n");
    ASSERT_EQ(m.calls.size(), 1u);
}

TEST_F(connection, progress_can_stop_the_fetch_before_the_login)
{
    m.also = [](bool) { throw std::runtime_error("stopping"); };
    server->say("* OK ready\r\n");
    EXPECT_EQ(message([&] { m.fetch(false); }), "stopping");
    EXPECT_EQ(server->written(), "");
    EXPECT_EQ(m.current, nullptr);
}

TEST_F(connection, idle_publishes_each_change_and_cancel_ends_the_wait)
{
    m.uri.user = "joe";
    greet(*server, "IMAP4rev1 IDLE");
    server->answer("$ OK logged in\r\n").answer("$ OK\r\n");
    scan(*server, {"7"});
    server->answer("+ idling\r\n").say("* 2 EXISTS\r\n").answer("$ OK done\r\n");
    server->answer("* SEARCH 7 8\r\n$ OK\r\n").answer(fetched("8"));
    server->answer("+ idling\r\n").hold();

    std::thread canceller;
    // Set when the fetch has ended, so a canceller never waits for a hold that will not come.
    std::atomic<bool> ended{false};
    m.also = [&](bool idle) {
        if (idle && m.calls.size() == 3)
            canceller = std::thread([&] {
                while (!server->holding() && !ended) std::this_thread::yield();
                std::lock_guard<std::mutex> hold(m.lock);
                if (m.current) m.current->cancel();
            });
    };
    EXPECT_THROW(m.fetch(true), winsock::error);
    ended = true;
    if (canceller.joinable()) canceller.join();

    ASSERT_EQ(m.calls.size(), 3u);
    EXPECT_FALSE(m.calls[0].idle);
    EXPECT_TRUE(m.calls[1].idle);
    EXPECT_EQ(m.calls[1].recent, 1);
    EXPECT_TRUE(m.calls[2].idle);
    EXPECT_EQ(m.calls[2].recent, 1);
    EXPECT_EQ(m.recent, -1);
    EXPECT_EQ(m.current, nullptr);
    ASSERT_EQ(m.mails.size(), 2u);
    EXPECT_EQ(m.mails[1].subject, "m8");
    EXPECT_EQ(server->written().find("LOGOUT"), std::string::npos);
    EXPECT_NE(server->written().find("DONE\r\n"), std::string::npos);
    // Each IDLE went out behind the fetch before it.
    for (std::string const& burst : server->bursts())
        if (burst.find(" UID FETCH ") != std::string::npos) {
            EXPECT_TRUE(burst.ends_with(" IDLE\r\n")) << burst;
        }
}

// Microsoft ends an IDLE session whose token expired with a BYE: the mailbox reconnects at
// once with a fresh token instead of failing. A close while the token is good is a failure.
TEST_F(connection, a_server_closing_for_an_expired_token_is_reconnected_at_once)
{
    m.uri = {"imap+ssl", "joe", "mail.example", "", "", ""};
    std::vector<bool> renewals;
    bool stale = false;
    m.bearer = [&](bool renew) {
        renewals.push_back(renew);
        stale = false;
        return "t" + std::to_string(renewals.size());
    };
    m.bearer_stale = [&] { return stale; };
    auto second = std::make_shared<scripted_stream::script>();
    scripted_stream::servers = {server, second};
    for (auto* s : {server.get(), second.get()}) {
        greet(*s, "IMAP4rev1 IDLE SASL-IR AUTH=XOAUTH2");
        s->answer("$ OK logged in\r\n");
        scan(*s, {"7"});
    }
    server->answer("+ idling\r\n").say("* BYE Session invalidated - AccessTokenExpired\r\n");
    second->answer("+ idling\r\n").hold();
    std::thread canceller;
    std::atomic<bool> ended{false};
    m.also = [&](bool idle) {
        if (idle && m.calls.size() == 2) stale = true;
        if (idle && m.calls.size() == 4)
            canceller = std::thread([&] {
                while (!second->holding() && !ended) std::this_thread::yield();
                std::lock_guard<std::mutex> hold(m.lock);
                if (m.current) m.current->cancel();
            });
    };
    EXPECT_THROW(m.fetch(true), winsock::error);
    ended = true;
    if (canceller.joinable()) canceller.join();
    EXPECT_EQ(scripted_stream::connections.size(), 2u);
    EXPECT_EQ(renewals, (std::vector<bool>{false, false}));
    EXPECT_NE(second->written().find(" AUTHENTICATE XOAUTH2 "), std::string::npos);

    // The same close with a good token ends the fetch.
    auto third = std::make_shared<scripted_stream::script>();
    scripted_stream::servers = {third};
    greet(*third, "IMAP4rev1 IDLE SASL-IR AUTH=XOAUTH2");
    third->answer("$ OK logged in\r\n");
    scan(*third, {"7"});
    third->answer("+ idling\r\n").say("* BYE shutting down\r\n");
    m.also = nullptr;
    EXPECT_EQ(message([&] { m.fetch(true); }), "bye");
    EXPECT_TRUE(scripted_stream::servers.empty());
}
} // namespace

// A server that upgraded a plain connection to TLS once must go on offering it: a later
// connection without the offer (stripped on the path, or the capabilities refused) ends
// before the user name or the password goes out. A server that never offered TLS is still
// logged in to in the clear, and a connection that is TLS from the start needs no offer.
TEST_F(connection, a_server_upgraded_once_must_keep_offering_tls)
{
    using serve = void (*)(scripted_stream::script&);
    serve const imap_upgrade = [](scripted_stream::script& s) {
        greet(s, "IMAP4rev1 STARTTLS");
        s.answer("$ OK Begin TLS\r\n").answer("* CAPABILITY IMAP4rev1\r\n$ OK\r\n");
        s.answer("$ OK logged in\r\n");
    };
    serve const imap_plain = [](scripted_stream::script& s) {
        greet(s, "IMAP4rev1");
        s.answer("$ OK logged in\r\n");
    };
    serve const pop_upgrade = [](scripted_stream::script& s) {
        s.say("+OK\r\n").say("+OK\r\nUIDL\r\nSTLS\r\nUSER\r\n.\r\n").say("+OK\r\n");
        s.say("+OK\r\nUIDL\r\nUSER\r\n.\r\n").say("+OK\r\n").say("+OK\r\n");
    };
    serve const pop_plain = [](scripted_stream::script& s) {
        s.say("+OK\r\n").say("+OK\r\nUIDL\r\nUSER\r\n.\r\n").say("+OK\r\n").say("+OK\r\n");
    };
    serve const pop_refused = [](scripted_stream::script& s) {
        s.say("+OK\r\n").say("-ERR unknown command\r\n").say("+OK\r\n").say("+OK\r\n");
    };
    struct row {
        char const* scheme;
        bool remembered;
        serve server;
        bool refused;
        bool remembered_after;
    } const rows[] = {
        {"imap", false, imap_upgrade, false, true},    {"imap", true, imap_upgrade, false, true},
        {"imap", true, imap_plain, true, true},        {"imap", false, imap_plain, false, false},
        {"imap+ssl", false, imap_plain, false, false}, {"imap+ssl", true, imap_plain, false, true},
        {"pop", false, pop_upgrade, false, true},      {"pop", true, pop_plain, true, true},
        {"pop", true, pop_refused, true, true},        {"pop", false, pop_plain, false, false},
        {"pop", false, pop_refused, false, false},     {"pop+ssl", true, pop_plain, false, true},
    };
    int n = 0;
    for (auto const& r : rows) {
        SCOPED_TRACE(testing::Message() << "row " << n++ << ": " << r.scheme);
        auto s = std::make_shared<scripted_stream::script>();
        scripted_stream::servers = {s};
        m.uri = {r.scheme, "joe", "h", "", "", ""};
        m.password = "pw-secret";
        m.tls = r.remembered;
        r.server(*s);
        std::string const outcome = message([&] { m.fetch(false); });
        if (r.refused)
            EXPECT_EQ(outcome, "the server no longer offers TLS");
        else
            EXPECT_NE(outcome, "the server no longer offers TLS");
        // Neither the user name nor the password when refused.
        EXPECT_EQ(s->written().find("joe") == std::string::npos, r.refused) << s->written();
        EXPECT_EQ(s->written().find("pw-secret") == std::string::npos, r.refused);
        EXPECT_EQ(m.tls, r.remembered_after);
    }
}

// Each way a fetch can fail, over the scripted servers, as the failure the engine keeps: its
// kind comes from where it was thrown, its message stays the exception's.
TEST_F(connection, every_failure_carries_the_kind_it_was_thrown_as)
{
    using k = failure::kind;
    using serve = void (*)(scripted_stream::script&);
    struct row {
        char const* scheme;
        serve server; // null: nothing answers the connect
        bool remembered_tls;
        failure expected;
    } const rows[] = {
        {"http", nullptr, false, {k::scheme, "invalid scheme"}},
        {"imap", nullptr, false, {k::unreachable, "winsock error #10061"}},
        {"imap", [](scripted_stream::script& s) { s.timeout(); }, false, {k::no_answer, "silent"}},
        {"imap",
         [](scripted_stream::script& s) { s.say("* OK ready\r\n").timeout(); },
         false,
         {k::no_answer, "silent"}},
        {"imap",
         [](scripted_stream::script& s) { s.say("* OK ready\r\n"); },
         false,
         {k::closed, "connection closed by server"}},
        {"imap",
         [](scripted_stream::script& s) { s.say("* OK ready\r\n").answer("* BYE busy\r\n"); },
         false,
         {k::closed, "bye"}},
        {"imap",
         [](scripted_stream::script& s) {
             greet(s, "IMAP4rev1");
             s.answer("$ NO [AUTHENTICATIONFAILED] no\r\n");
         },
         false,
         {k::refused, "NO [AUTHENTICATIONFAILED] no"}},
        {"imap",
         [](scripted_stream::script& s) { greet(s, "IMAP4rev1"); },
         true,
         {k::tls_gone, "the server no longer offers TLS"}},
        {"imap",
         [](scripted_stream::script& s) {
             s.say("* OK ready\r\n").flood(mailbox::backend::response_limit + 2);
         },
         false,
         {k::too_long, "response too long"}},
        {"imap",
         [](scripted_stream::script& s) { s.say("* OK ready\r\n").answer("$ OK\r\n"); },
         false,
         {k::protocol, "server not IMAP4 compliant"}},
        {"imap",
         [](scripted_stream::script& s) { s.say("hello\r\n"); },
         false,
         {k::protocol, "unexpected response: hello"}},
        {"imap",
         [](scripted_stream::script& s) { s.say("* OK ready\r\n").answer("$ NO withheld\r\n"); },
         false,
         {k::other, "NO withheld"}},
        {"imap",
         [](scripted_stream::script& s) {
             greet(s, "IMAP4rev1");
             s.answer("$ OK logged in\r\n").answer("$ NO [NONEXISTENT] no such mailbox\r\n");
         },
         false,
         {k::other, "NO [NONEXISTENT] no such mailbox"}},
        {"pop",
         [](scripted_stream::script& s) {
             s.say("+OK\r\n").say("-ERR\r\n").say("-ERR [AUTH] unknown user\r\n");
         },
         false,
         {k::refused, "-ERR [AUTH] unknown user"}},
        {"pop",
         [](scripted_stream::script& s) { s.say("-ERR [SYS/TEMP] too many\r\n"); },
         false,
         {k::other, "-ERR [SYS/TEMP] too many"}},
        {"pop",
         [](scripted_stream::script& s) {
             s.say("+OK\r\n").say("+OK\r\nUIDL\r\nUSER\r\n.\r\n").say("+OK\r\n").say("+OK\r\n");
             s.say("+OK\r\nx 1\r\n.\r\n");
         },
         false,
         {k::protocol, "invalid message number"}},
        {"pop",
         [](scripted_stream::script& s) { s.say("+OK\r\n").say("+OK\r\nUIDL\r\n.\r\n"); },
         false,
         {k::other, "login disabled"}},
        {"pop",
         [](scripted_stream::script& s) { s.say("+OK\r\n").say("+OK\r\nUIDL\r\nUSER\r\n.\r\n"); },
         true,
         {k::tls_gone, "the server no longer offers TLS"}},
    };
    int n = 0;
    for (auto const& r : rows) {
        SCOPED_TRACE(testing::Message() << "row " << n++ << ": " << r.scheme);
        scripted_stream::servers.clear();
        if (r.server) {
            auto s = std::make_shared<scripted_stream::script>();
            r.server(*s);
            scripted_stream::servers = {s};
        }
        m.uri = {r.scheme, "joe", "h", "", "", ""};
        m.password = "pw";
        m.tls = r.remembered_tls;
        failure got;
        try {
            m.fetch(false);
        } catch (...) {
            got = failure::caught();
        }
        EXPECT_EQ(got.what, r.expected.what) << got.detail;
        EXPECT_EQ(got.detail, r.expected.detail);
    }
}
