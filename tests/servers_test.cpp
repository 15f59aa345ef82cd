// The back-ends against a real Courier (scripts/courier-fixture): log in, list the unseen
// messages with their headers, and find nothing new at the next check.
#include "mailbox/backend.h"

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

    // Written aside and renamed in, so the server never reads half a message. Lines end in a
    // bare LF, as Maildir files do on Unix: Courier adds a CR to every LF it sends.
    void deliver(std::string const& user, std::string const& name, std::string const& header) const
    {
        fs::path const aside = dir / ("delivery-" + user + "-" + name);
        std::ofstream(aside, std::ios::binary) << header << "\nHello.\n";
        fs::rename(aside, dir / "home" / user / "Maildir" / "new" / name);
    }
};

struct box : mailbox {
    void progress(bool) override {}
};

class courier : public ::testing::Test {
protected:
    server s{"NURVO_COURIER"};
    void SetUp() override
    {
        if (s.ports.size() != 2) GTEST_SKIP() << "no Courier fixture (NURVO_COURIER)";
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override { WSACleanup(); }
};

TEST_F(courier, imap_and_pop3_list_the_unseen_mail)
{
    struct row {
        std::string scheme, port, user;
    } const rows[] = {{"imap", "IMAP", "imap"}, {"pop", "POP3", "pop"}};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.scheme);
        s.deliver(r.user, "1.first",
                  "From: Ann <ann@example.org>\nSubject: first\n"
                  "Date: Wed, 23 Dec 2026 00:00:00 +0000\n");
        s.deliver(r.user, "2.second",
                  "From: bob@example.org\n"
                  "Subject: =?UTF-8?B?w6Rwc2lsb24=?=\n");
        box m;
        m.uri = {r.scheme, r.user, "127.0.0.1", s.ports[r.port], "", ""};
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
