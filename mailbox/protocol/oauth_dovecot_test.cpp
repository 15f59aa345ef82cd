// OAuth 2.0 logins against a real Dovecot whose oauth2 passdb asks the tests' own
// authorization server (scripts/oauth-server) about each token: IMAP4 and POP3 with
// XOAUTH2, a server that offers only OAUTHBEARER, an access token that ran out, and a
// sign-in that was revoked.
#include "mailbox/oauth/test_signin.h"
#include "mailbox/oauth/tokens.h"
#include "mailbox/protocol/backend.h"
#include "mailbox/protocol/failure.h"
#include "mailbox/protocol/test_mailserver.h"
#include "winsock/test_network.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {
testing::Environment* const sockets = testing::AddGlobalTestEnvironment(new test_network::session);

struct box : mailbox {
    void progress(bool) override {}
};

std::int64_t now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A mailbox of the test user on `server`'s port `port`, signed in once through the browser.
struct account {
    oauth::tokens held{""};
    int refreshes = 0;
    box m;

    account(test_mailserver const& server, std::string const& scheme, std::string const& port)
    {
        auto const first = test_signin::sign_in();
        held.signed_in(first.refresh_token, first, now());
        m.uri = {scheme, "alice", "localhost", server.ports.at(port), "", ""};
        m.bearer = [this](bool renew) {
            return held.access(
                now(), renew,
                [this](std::string const& refresh_token) {
                    ++refreshes;
                    return oauth::refresh(test_signin::endpoints().token, test_signin::client,
                                          refresh_token);
                },
                [](std::string const&) {});
        };
    }

    // What ended a fetch, or "" when it went through.
    std::string fetch()
    {
        try {
            m.fetch(false);
            return "";
        } catch (...) {
            return failure::caught().detail;
        }
    }
};

test_mailserver const both("NURVO_OAUTH_DOVECOT");
test_mailserver const bearer_only("NURVO_OAUTHBEARER_DOVECOT");
} // namespace

TEST(oauth_dovecot, imap_and_pop3_log_in_with_a_token)
{
    for (auto const& [scheme, port] : {std::pair{"imap+ssl", "IMAPS"}, std::pair{"imap", "IMAP"},
                                       std::pair{"pop+ssl", "POP3S"}, std::pair{"pop", "POP3"}}) {
        account a(both, scheme, port);
        EXPECT_EQ(a.fetch(), "") << scheme;
        EXPECT_EQ(a.m.recent, 0) << scheme;
        EXPECT_EQ(a.refreshes, 0) << scheme;
    }
}

TEST(oauth_dovecot, a_server_that_offers_only_oauthbearer)
{
    for (auto const& [scheme, port] :
         {std::pair{"imap+ssl", "IMAPS"}, std::pair{"pop+ssl", "POP3S"}}) {
        account a(bearer_only, scheme, port);
        EXPECT_EQ(a.fetch(), "") << scheme;
    }
}

TEST(oauth_dovecot, an_expired_access_token_is_refreshed_and_the_fetch_goes_through)
{
    for (auto const& [scheme, port] :
         {std::pair{"imap+ssl", "IMAPS"}, std::pair{"pop+ssl", "POP3S"}}) {
        account a(both, scheme, port);
        test_signin::server_hook("expire");
        EXPECT_EQ(a.fetch(), "") << scheme;
        EXPECT_EQ(a.refreshes, 1) << scheme;
        EXPECT_EQ(a.fetch(), "") << scheme;
        EXPECT_EQ(a.refreshes, 1) << scheme;
    }
}

TEST(oauth_dovecot, a_revoked_sign_in_expires_and_the_endpoint_is_not_asked_again)
{
    account a(both, "imap+ssl", "IMAPS");
    test_signin::server_hook("revoke");
    EXPECT_EQ(a.fetch(), "sign-in expired");
    EXPECT_TRUE(a.held.dead());
    int const asked = test_signin::refreshes();
    EXPECT_EQ(a.fetch(), "sign-in expired");
    EXPECT_EQ(test_signin::refreshes(), asked);
}
