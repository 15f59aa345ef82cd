// Every scheme against a real Dovecot (scripts/dovecot-fixture), from connect to logout, and
// the IDLE wait with a delivery and a cancel from another thread.
#include "mailbox/protocol/backend.h"
#include "mailbox/protocol/imap4.h"
#include "mailbox/protocol/test_imap4_peer.h"
#include "mailbox/protocol/test_mailserver.h"
#include "winsock/mailstream.h"

#include "winsock/winsock.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {
std::size_t count(std::string const& text, std::string const& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string contents(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The Dovecot of these tests, with its four ports.
struct server : test_mailserver {
    server() : test_mailserver("NURVO_DOVECOT") {}

    fs::path maildir(std::string const& user, std::string const& folder = "") const
    {
        fs::path p = dir / "home" / user / "Maildir";
        return folder.empty() ? p : p / ("." + folder);
    }

    // Written aside and renamed in, so the server never reads half a message.
    void deliver(std::string const& user, std::string const& name, std::string const& header,
                 std::string const& folder = "") const
    {
        fs::path const aside = dir / ("delivery-" + user + "-" + name);
        std::ofstream(aside, std::ios::binary) << header << "\r\nHello.\r\n";
        fs::rename(aside, maildir(user, folder) / "new" / name);
    }

    // What the client sent in all sessions of `user` so far.
    std::string sent(std::string const& user) const { return rawlog(user, ".in"); }
    // What the server answered in them.
    std::string received(std::string const& user) const { return rawlog(user, ".out"); }

    std::string rawlog(std::string const& user, std::string const& extension) const
    {
        std::string all;
        for (auto const& e : fs::directory_iterator(dir / "home" / user / "dovecot.rawlog"))
            if (e.path().extension() == extension) all += contents(e.path());
        return all;
    }

    std::string log() const { return contents(dir / "dovecot.log"); }
};

// What read() returns once `what` occurs `times` times in it: Dovecot writes its logs from
// processes of its own, a moment after the server has answered.
template <typename Read>
std::string once(Read const& read, std::string const& what, std::size_t times)
{
    auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string text = read();
    while (count(text, what) < times && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        text = read();
    }
    return text;
}

struct box : mailbox {
    std::mutex seen;
    std::condition_variable changed;
    int idles = 0;
    void progress(bool idle) override
    {
        if (!idle) return;
        std::lock_guard<std::mutex> hold(seen);
        ++idles;
        changed.notify_all();
    }
};

class dovecot : public ::testing::Test {
protected:
    server s;
    void SetUp() override
    {
        if (s.ports.size() != 4) GTEST_SKIP() << "no Dovecot fixture (NURVO_DOVECOT)";
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override { WSACleanup(); }

    void open(box& m, std::string const& scheme, std::string const& port, std::string const& user)
    {
        m.uri = {scheme, user, "localhost", s.ports[port], "", ""};
        m.password = "secret";
        m.verify = 3;
    }

    // Marks the message with this UID seen over a read-write session of our own back-end.
    void mark_seen(std::string const& user, std::string const& uid)
    {
        imap4 b;
        connect_plain(b, "127.0.0.1", s.ports["IMAP"], winsock::unspecified, 0);
        uri::parts const uri{"imap", user, "localhost", "", "", ""};
        b.login(uri, "secret");
        imap4_test_peer::execute(b, "SELECT INBOX", "");
        imap4_test_peer::execute(b, "UID STORE " + uid + " +FLAGS.SILENT (\\Seen)", "");
        b.logout();
    }
};

std::string const first = "From: =?UTF-8?B?SsO2cmc=?= <joerg@example.org>\r\n"
                          "Subject: =?ISO-8859-1?Q?Gr=FC=DFe?=\r\n"
                          "Date: Tue, 22 Dec 2026 10:00:00 +0100\r\n";
std::string const second = "From: Ann <ann@example.org>\r\nSubject: second\r\n"
                           "Date: Wed, 23 Dec 2026 00:00:00 +0000\r\n";

TEST_F(dovecot, every_scheme_finds_new_mail_and_fetches_each_header_once)
{
    // Headers are counted in the server's answers for IMAP4, where one UID FETCH asks for
    // several, and by their commands for POP3.
    struct row {
        std::string scheme, port, user, header;
    } const rows[] = {
        {"imap", "IMAP", "imap", " BODY[HEADER.FIELDS ("},
        {"imap+ssl", "IMAPS", "imaps", " BODY[HEADER.FIELDS ("},
        {"pop", "POP3", "pop", "TOP "},
        {"pop+ssl", "POP3S", "pops", "TOP "},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.scheme);
        // The last command of a session: once it is in the log, the session's are all there.
        bool const imap = r.port.starts_with("IMAP");
        std::string const last = imap ? " LOGOUT\r\n" : "QUIT\r\n";
        auto const sent = [&] { return s.sent(r.user); };
        auto const headers = [&] { return imap ? s.received(r.user) : s.sent(r.user); };
        s.deliver(r.user, "1.first", first);
        s.deliver(r.user, "2.second", second);
        box m;
        open(m, r.scheme, r.port, r.user);
        m.fetch(false);
        EXPECT_EQ(m.recent, 2);
        ASSERT_EQ(m.mails.size(), 2u);
        EXPECT_EQ(m.mails[0].subject, "Gr\xc3\xbc\xc3\x9f"
                                      "e");
        EXPECT_EQ(m.mails[0].sender, "J\xc3\xb6rg");
        EXPECT_EQ(m.mails[0].date, 1797930000);
        EXPECT_EQ(m.mails[1].subject, "second");
        EXPECT_EQ(m.mails[1].sender, "Ann");
        EXPECT_EQ(m.mails[1].date, 1797984000);
        once(sent, last, 1);
        EXPECT_EQ(count(once(headers, r.header, 2), r.header), 2u);

        m.fetch(false);
        EXPECT_EQ(m.recent, 0);
        EXPECT_EQ(m.mails.size(), 2u);
        // POP3 has no flags to trust, so it reads every header again; IMAP4 knows them.
        std::string const both = once(sent, last, 2);
        EXPECT_EQ(count(headers(), r.header), imap ? 2u : 4u);
        EXPECT_EQ(count(both, last), 2u);
        std::string const log = once([&] { return s.log(); }, "Login: user=<" + r.user + ">", 2);
        EXPECT_EQ(count(log, "Login: user=<" + r.user + ">"),
                  count(log, "Login: user=<" + r.user +
                                 ">, method=PLAIN, rip=127.0.0.1, "
                                 "lip=127.0.0.1, mpid="))
            << "unexpected login line";
    }
    // Both plain schemes upgraded in-band before the password went out.
    for (std::string const user : {"imap", "imaps", "pop", "pops"}) {
        std::string const log = s.log();
        auto const at = log.find("Login: user=<" + user + ">");
        ASSERT_NE(at, std::string::npos) << user;
        EXPECT_NE(log.substr(at, log.find('\n', at) - at).find(", TLS"), std::string::npos) << user;
    }
}

TEST_F(dovecot, a_message_read_elsewhere_leaves_the_imap_list)
{
    s.deliver("seen", "1.a", "Subject: stays\r\n");
    s.deliver("seen", "2.b", "Subject: read elsewhere\r\n");
    box m;
    open(m, "imap", "IMAP", "seen");
    m.fetch(false);
    ASSERT_EQ(m.mails.size(), 2u);
    mark_seen("seen", m.mails[1].uid);
    m.fetch(false);
    EXPECT_EQ(m.recent, 0);
    ASSERT_EQ(m.mails.size(), 1u);
    EXPECT_EQ(m.mails[0].subject, "stays");
}

// Dovecot numbers a Maildir afresh, under a new UIDVALIDITY, once its UID list and indexes
// are gone; Courier does so at every session.
TEST_F(dovecot, a_renumbered_mailbox_announces_new_mail_once_and_old_mail_never)
{
    auto const renumber = [&](std::string const& drop) {
        for (auto const& e : fs::directory_iterator(s.maildir("renumber"))) {
            std::string const name = e.path().filename().string();
            if (name == "dovecot-uidlist" || name.starts_with("dovecot.index") ||
                name.starts_with("dovecot.list.index"))
                fs::remove(e.path());
        }
        if (drop.empty()) return;
        for (char const* folder : {"new", "cur"})
            for (auto const& e : fs::directory_iterator(s.maildir("renumber") / folder))
                if (e.path().filename().string().starts_with(drop)) fs::remove(e.path());
    };
    s.deliver("renumber", "1.first", first);
    s.deliver("renumber", "2.second", second);
    box m;
    open(m, "imap", "IMAP", "renumber");
    m.fetch(false);
    EXPECT_EQ(m.recent, 2);
    std::uint32_t const before = m.uidvalidity;
    EXPECT_NE(before, 0u);

    // Another client deleted the oldest message, and one new message came.
    renumber("1.");
    s.deliver("renumber", "3.third", "From: Cy <cy@example.org>\r\nSubject: third\r\n");
    m.fetch(false);
    EXPECT_NE(m.uidvalidity, before);
    EXPECT_EQ(m.recent, 1);
    ASSERT_EQ(m.mails.size(), 2u);
    EXPECT_EQ(m.mails[0].subject, "second");
    EXPECT_EQ(m.mails[1].subject, "third");

    // Renumbered again with nothing changed: nothing is announced.
    renumber("");
    m.fetch(false);
    EXPECT_EQ(m.recent, 0);
    ASSERT_EQ(m.mails.size(), 2u);
    EXPECT_EQ(m.mails[1].subject, "third");
}

TEST_F(dovecot, pop3_status_read_is_cached_and_not_fetched_again)
{
    s.deliver("popread", "1.a", "Subject: read\r\nStatus: RO\r\n");
    s.deliver("popread", "2.b", "Subject: unread\r\nStatus: O\r\n");
    box m;
    open(m, "pop", "POP3", "popread");
    m.fetch(false);
    EXPECT_EQ(m.recent, 1);
    ASSERT_EQ(m.mails.size(), 1u);
    EXPECT_EQ(m.mails[0].subject, "unread");
    ASSERT_EQ(m.cache.size(), 1u);
    m.fetch(false);
    std::string const sent = once([&] { return s.sent("popread"); }, "QUIT\r\n", 2);
    EXPECT_EQ(count(sent, "TOP 1 0"), 1u);
    EXPECT_EQ(count(sent, "TOP 2 0"), 2u);
}

// Dovecot lists PIPELINING: a maildrop whose TOP commands fill the write window several times,
// with headers large enough that its answers back up while we still write.
TEST_F(dovecot, pop3_pipelines_a_large_maildrop)
{
    std::size_t const n = 1500;
    std::string const filler = "X-Filler: " + std::string(900, 'f') + "\r\n";
    for (std::size_t i = 1; i <= n; ++i)
        s.deliver("popmany", std::to_string(i) + ".m",
                  "Subject: message " + std::to_string(i) + "\r\n" + filler);
    box m;
    open(m, "pop", "POP3", "popmany");
    m.fetch(false);
    EXPECT_EQ(m.recent, static_cast<int>(n));
    ASSERT_EQ(m.mails.size(), n);
    std::set<std::string> subjects;
    for (mail const& one : m.mails) subjects.insert(one.subject);
    EXPECT_EQ(subjects.size(), n);
    EXPECT_EQ(subjects.count("message " + std::to_string(n)), 1u);
    std::string const sent = once([&] { return s.sent("popmany"); }, "QUIT\r\n", 1);
    EXPECT_EQ(count(sent, "TOP "), n);
    EXPECT_EQ(count(sent, "UIDL\r\n"), 1u);
}

TEST_F(dovecot, wrong_password_keeps_the_lists)
{
    for (auto const& [scheme, port] : {std::pair{"imap+ssl", "IMAPS"}, {"pop+ssl", "POP3S"}}) {
        box m;
        open(m, scheme, port, "imap");
        m.password = "wrong";
        m.mails = {{"1", "kept", "", -1}};
        m.cache = {"x"};
        EXPECT_THROW(m.fetch(false), mailbox::error) << scheme;
        EXPECT_EQ(m.recent, -1);
        ASSERT_EQ(m.mails.size(), 1u);
        EXPECT_EQ(m.mails[0].subject, "kept");
        EXPECT_EQ(m.cache, std::vector<std::string>{"x"});
    }
}

TEST_F(dovecot, non_ascii_folder_is_opened_by_its_modified_utf7_name)
{
    // The Wine prefix's ANSI code page is 1252.
    s.deliver("imap", "1.folder", "Subject: draft\r\n", "Entw&APw-rfe");
    box m;
    open(m, "imap", "IMAP", "imap");
    m.uri.path = "Entw\xfcrfe";
    m.fetch(false);
    ASSERT_EQ(m.mails.size(), 1u);
    EXPECT_EQ(m.mails[0].subject, "draft");
    std::string const examine = "EXAMINE Entw&APw-rfe\r\n";
    EXPECT_EQ(count(once([&] { return s.sent("imap"); }, examine, 1), examine), 1u);
}

TEST_F(dovecot, idle_publishes_a_delivery_and_cancel_ends_the_wait)
{
    s.deliver("idle", "1.before", "Subject: before\r\n");
    box m;
    open(m, "imap", "IMAP", "idle");
    std::exception_ptr failure;
    std::thread fetch([&] {
        try {
            m.fetch(true);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    auto const until = [&](int idles) {
        std::unique_lock<std::mutex> hold(m.seen);
        return m.changed.wait_for(hold, std::chrono::seconds(60), [&] { return m.idles >= idles; });
    };
    bool const waiting = until(1);
    EXPECT_TRUE(waiting);
    if (waiting) {
        EXPECT_EQ(m.recent, 1);
        s.deliver("idle", "2.during", "Subject: during the wait\r\n");
        EXPECT_TRUE(until(2));
        EXPECT_EQ(m.recent, 1);
        std::lock_guard<std::mutex> hold(m.lock);
        EXPECT_EQ(m.mails.size(), 2u);
        if (m.mails.size() == 2) {
            EXPECT_EQ(m.mails[1].subject, "during the wait");
        }
    }
    // Cancel once the server has the second IDLE, so the fetch thread waits in its read.
    once([&] { return s.sent("idle"); }, " IDLE\r\n", 2);
    {
        std::lock_guard<std::mutex> hold(m.lock);
        EXPECT_NE(m.current, nullptr);
        if (m.current) m.current->cancel();
    }
    fetch.join();
    EXPECT_TRUE(failure);
    EXPECT_EQ(m.recent, -1);
    EXPECT_EQ(m.current, nullptr);
    std::string const sent = s.sent("idle");
    EXPECT_GE(count(sent, " IDLE\r\n"), 2u);
    EXPECT_EQ(count(sent, "DONE\r\n"), 1u);
    EXPECT_EQ(count(sent, "LOGOUT"), 0u);
}
} // namespace
