// The back-ends against a real Courier and a real Cyrus (scripts/courier-fixture,
// scripts/cyrus-fixture): log in, list the unseen messages with their headers, find nothing
// new at the next check, and keep the list when the login fails.
#include "mailbox/backend.h"
#include "mailbox/connect.h"
#include "mailbox/imap4.h"

#include "winsock/winsock.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {
// A fixture's directory as Windows sees it, and its ports by name (IMAP, POP3).
struct server {
    fs::path dir;
    std::map<std::string, std::string> ports;

    explicit server(char const* variable)
    {
        char const* unix_dir = std::getenv(variable);
        if (!unix_dir) return;
        dir = fs::path(std::string("Z:") + unix_dir);
        std::ifstream in(dir / "ports.env");
        std::string word;
        while (in >> word)
            if (auto eq = word.find('='); eq != std::string::npos)
                ports[word.substr(0, eq)] = word.substr(eq + 1);
    }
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
    std::string const t = b.tag();
    std::string const command =
        t + " APPEND INBOX {" + std::to_string(message.size()) + "+}\r\n" + message + "\r\n";
    for (std::size_t at = 0; at < command.size();)
        at += b.stream()->write(command.data() + at, command.size() - at);
    ASSERT_EQ(b.await(t, nullptr).keyword, "OK");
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
    } const rows[] = {
        {"courier", courier, into_maildir, "imap", "IMAP", "imap"},
        {"courier", courier, into_maildir, "pop", "POP3", "pop"},
        {"cyrus", cyrus, by_append, "imap", "IMAP", "imap"},
        {"cyrus", cyrus, by_append, "pop", "POP3", "pop"},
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

        m.password = "wrong";
        EXPECT_THROW(m.fetch(false), mailbox::error);
        EXPECT_EQ(m.mails.size(), 2u);
    }
}
} // namespace
