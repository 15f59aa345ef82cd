// The back-ends against a real Courier and a real Cyrus (scripts/courier-fixture,
// scripts/cyrus-fixture): log in, list the unseen messages with their headers, find nothing
// new at the next check, and keep the list when the login fails; Courier's new numbering at
// every session.
#include "mailbox/protocol/backend.h"
#include "mailbox/protocol/imap4.h"
#include "mailbox/protocol/test_imap4_peer.h"
#include "mailbox/protocol/test_mailserver.h"
#include "winsock/mailstream.h"

#include "winsock/winsock.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {
// A server of the fixtures here, with its IMAP and POP3 ports.
struct server : test_mailserver {
    using test_mailserver::test_mailserver;
    bool running() const { return ports.size() == 2; }
};

// Courier reads Maildir: the message is written aside and renamed in, so the server never
// reads half of it. Lines end in a bare LF, as Maildir files do on Unix: Courier adds a CR to
// every LF it sends.
void into_maildir(server const& s, std::string const& user, std::string const& name,
                  std::string const& header)
{
    fs::path const aside = s.dir / ("delivery-" + user + "-" + name);
    std::ofstream(aside, std::ios::binary) << header << "\nHello.\n";
    fs::rename(aside, s.dir / "home" / user / "Maildir" / "new" / name);
}

// Cyrus keeps a spool of its own: the user appends the message (a LITERAL+ literal, so the
// command goes out in one write without waiting for a continuation). The back-end refuses a
// line break inside a command, so the command is written on its stream directly.
void by_append(server const& s, std::string const& user, std::string const&,
               std::string const& header)
{
    std::string message;
    for (char const c : header + "\nHello.\n") message += c == '\n' ? "\r\n" : std::string(1, c);
    imap4 b;
    connect_plain(b, "127.0.0.1", s.ports.at("IMAP"), winsock::unspecified, 0);
    b.login({"imap", user, "localhost", "", "", ""}, "secret");
    std::string const t = imap4_test_peer::tag(b);
    std::string const command =
        t + " APPEND INBOX {" + std::to_string(message.size()) + "+}\r\n" + message + "\r\n";
    for (std::size_t at = 0; at < command.size();)
        at += b.stream()->write(command.data() + at, command.size() - at);
    ASSERT_EQ(imap4_test_peer::await(b, t, nullptr).keyword, "OK");
    b.logout();
}

struct box : mailbox {
    void progress(bool) override {}
};

class servers : public ::testing::Test {
protected:
    server courier{"NURVO_COURIER"}, cyrus{"NURVO_CYRUS"};
    void SetUp() override
    {
        if (!courier.running() && !cyrus.running())
            GTEST_SKIP() << "no server fixtures (NURVO_COURIER, NURVO_CYRUS)";
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override { WSACleanup(); }
};

TEST_F(servers, imap_and_pop3_list_the_unseen_mail)
{
    using deliver =
        void (*)(server const&, std::string const&, std::string const&, std::string const&);
    struct row {
        char const* name;
        server const& s;
        deliver into;
        std::string scheme, port, user;
        // Both servers answer a wrong password only after a delay (Courier 5 s, Cyrus 3 s):
        // tried once per server and once per back-end.
        bool refusal;
    } const rows[] = {
        {"courier", courier, into_maildir, "imap", "IMAP", "imap", true},
        {"courier", courier, into_maildir, "pop", "POP3", "pop", false},
        {"cyrus", cyrus, by_append, "imap", "IMAP", "imap", false},
        {"cyrus", cyrus, by_append, "pop", "POP3", "pop", true},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " " + r.scheme);
        ASSERT_TRUE(r.s.running()) << "no fixture for " << r.name;
        r.into(r.s, r.user, "1.first",
               "From: Ann <ann@example.org>\nSubject: first\n"
               "Date: Wed, 23 Dec 2026 00:00:00 +0000\n");
        r.into(r.s, r.user, "2.second",
               "From: bob@example.org\n"
               "Subject: =?UTF-8?B?w6Rwc2lsb24=?=\n");
        box m;
        m.uri = {r.scheme, r.user, "127.0.0.1", r.s.ports.at(r.port), "", ""};
        m.password = "secret";
        m.fetch(false);
        EXPECT_EQ(m.recent, 2);
        ASSERT_EQ(m.mails.size(), 2u);
        EXPECT_EQ(m.mails[0].subject, "first");
        EXPECT_EQ(m.mails[0].sender, "Ann");
        EXPECT_EQ(m.mails[0].date, 1797984000);
        EXPECT_EQ(m.mails[1].subject, "\xc3\xa4psilon");
        EXPECT_EQ(m.mails[1].sender, "bob@example.org");

        m.fetch(false);
        EXPECT_EQ(m.recent, 0);
        EXPECT_EQ(m.mails.size(), 2u);

        if (!r.refusal) continue;
        m.password = "wrong";
        EXPECT_THROW(m.fetch(false), mailbox::refused);
        EXPECT_EQ(m.mails.size(), 2u);
    }
}

std::vector<std::string> subjects(mailbox const& m)
{
    std::vector<std::string> out;
    for (mail const& mm : m.mails) out.push_back(mm.subject);
    return out;
}

// Courier numbers the messages afresh in every read-only session, under a new UIDVALIDITY
// (the clock's second: sessions within one second get the same one, so the checks here are a
// second apart, as real ones are minutes apart). A UID the list knows may name another
// message at the next check.
TEST_F(servers, courier_renumbering_announces_new_mail_once_and_drops_the_deleted)
{
    ASSERT_TRUE(courier.running()) << "no fixture for courier";
    std::string const user = "renumber";
    fs::path const maildir = courier.dir / "home" / user / "Maildir";
    into_maildir(courier, user, "1.oldest",
                 "From: Ann <ann@example.org>\nSubject: oldest\n"
                 "Date: Mon, 21 Dec 2026 00:00:00 +0000\n");
    into_maildir(courier, user, "2.middle",
                 "From: Bob <bob@example.org>\nSubject: middle\n"
                 "Date: Tue, 22 Dec 2026 00:00:00 +0000\n");
    into_maildir(courier, user, "3.newest",
                 "From: Cy <cy@example.org>\nSubject: newest\n"
                 "Date: Wed, 23 Dec 2026 00:00:00 +0000\n");
    box m;
    m.uri = {"imap", user, "127.0.0.1", courier.ports.at("IMAP"), "", ""};
    m.password = "secret";
    std::uint32_t validity = 0;
    auto const check = [&] {
        if (validity != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        m.fetch(false);
        EXPECT_NE(m.uidvalidity, validity) << "no new numbering: the case is not exercised";
        validity = m.uidvalidity;
    };
    check();
    EXPECT_EQ(m.recent, 3);
    EXPECT_EQ(subjects(m), (std::vector<std::string>{"oldest", "middle", "newest"}));
    for (int unchanged = 0; unchanged < 2; ++unchanged) {
        check();
        EXPECT_EQ(m.recent, 0);
        EXPECT_EQ(subjects(m), (std::vector<std::string>{"oldest", "middle", "newest"}));
    }

    // The oldest goes (by another client, wherever Courier keeps it now) and one arrives: the
    // new one is numbered 3, a UID the list had for "newest".
    std::size_t removed = 0;
    for (char const* sub : {"new", "cur"})
        for (auto const& f : fs::directory_iterator(maildir / sub))
            if (f.path().filename().string().starts_with("1.oldest")) removed += fs::remove(f);
    ASSERT_EQ(removed, 1u);
    into_maildir(courier, user, "4.latest",
                 "From: Dee <dee@example.org>\nSubject: latest\n"
                 "Date: Thu, 24 Dec 2026 00:00:00 +0000\n");
    check();
    EXPECT_EQ(m.recent, 1);
    EXPECT_EQ(subjects(m), (std::vector<std::string>{"middle", "newest", "latest"}));
    EXPECT_EQ(m.mails[2].sender, "Dee");

    check();
    EXPECT_EQ(m.recent, 0);
    EXPECT_EQ(subjects(m), (std::vector<std::string>{"middle", "newest", "latest"}));
}
} // namespace
