/*
 * Runs sign-ins against a real authorization server and a scripted browser: one that succeeds, one
 * that is denied, and one where a forged request arrives before cancel(). The browser tests choose
 * the browser's behaviour first, then build the session, open its URL and wait. The browser's log
 * shows what was requested and which page came back. The last test needs neither server nor
 * browser.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "mailbox/oauth/signin.h"
#include "mailbox/oauth/test_signin.h"
#include "winsock/test_network.h"
#include "winsock/winsock.h"

namespace {
// Registered during static initialisation, before the tests run; googletest owns the object and
// deletes it.
testing::Environment* const sockets = testing::AddGlobalTestEnvironment(new test_network::session);

using test_signin::endpoints;
using test_signin::open_in_browser;
using test_signin::slurp;
using test_signin::unix_dir;
using test_signin::use_browser;

oauth::signin::pages const pages{"<p>Signed in</p>", "<p>Refused</p>"};
} // namespace

TEST(signin, through_the_browser_to_tokens)
{
    use_browser("");
    oauth::signin session(endpoints(), {"nurvo-test", ""}, "alice@example.com");
    open_in_browser(session.url());
    auto const tokens = session.wait(pages, 60000);
    ASSERT_TRUE(tokens) << "no request from the browser within 60 s; its log:\n"
                        << slurp(unix_dir() + "/browser.log");
    EXPECT_TRUE(tokens->error.empty()) << tokens->error;
    EXPECT_FALSE(tokens->access_token.empty());
    EXPECT_FALSE(tokens->refresh_token.empty());
    // The lifetime the test server gives its access tokens, in seconds.
    EXPECT_EQ(tokens->expires_in, 30);
    auto const log = slurp(unix_dir() + "/browser.log");
    EXPECT_NE(log.find("login_hint=alice%40example.com"), log.npos) << log;
    EXPECT_NE(log.find("code_challenge_method=S256"), log.npos) << log;
    EXPECT_NE(log.find("page <p>Signed in</p>"), log.npos) << log;

    // The refresh token works, and the server rotates it.
    auto const renewed =
        oauth::refresh(endpoints().token, {"nurvo-test", ""}, tokens->refresh_token);
    EXPECT_FALSE(renewed.access_token.empty());
    EXPECT_NE(renewed.refresh_token, tokens->refresh_token);
    // Using the replaced token again is a refusal by the server, so it comes back in `error` and
    // does not throw.
    auto const old = oauth::refresh(endpoints().token, {"nurvo-test", ""}, tokens->refresh_token);
    EXPECT_EQ(old.error, "invalid_grant");
}

TEST(signin, a_refusal_in_the_browser_ends_the_wait)
{
    use_browser("--deny");
    oauth::signin session(endpoints(), {"nurvo-test", ""}, "");
    open_in_browser(session.url());
    // A try block, since the test also checks the error code that the exception carries.
    try {
        session.wait(pages, 60000);
        FAIL() << "a denied sign-in returned";
    } catch (oauth::signin::refused const& e) {
        EXPECT_STREQ(e.what(), "access_denied");
    }
    auto const log = slurp(unix_dir() + "/browser.log");
    EXPECT_NE(log.rfind("page <p>Refused</p>"), log.npos) << log;
}

TEST(signin, a_request_with_another_state_is_refused_and_cancel_ends_the_wait)
{
    oauth::signin session(endpoints(), {"nurvo-test", ""}, "");
    auto const port = session.url().substr(session.url().find("127.0.0.1%3A") + 12);
    // The ten-minute limit is far beyond the 60 seconds allowed below, so a return within them
    // comes from cancel(). `waited` is declared after `session` and destroyed first, and its
    // destructor joins the thread that still uses the session.
    auto waited = std::async(std::launch::async, [&] { return session.wait(pages, 600000); });
    winsock forger;
    forger.connect("127.0.0.1", port.substr(0, port.find('%')), winsock::ipv4);
    forger.settimeout();
    std::string const request = "GET /?code=stolen&state=forged HTTP/1.1\r\n\r\n";
    forger.send(request.data(), request.size());
    char buffer[64] = {};
    // One byte less than the zeroed buffer, so the text stays terminated.
    forger.recv(buffer, sizeof buffer - 1);
    EXPECT_TRUE(std::string(buffer).starts_with("HTTP/1.1 404")) << buffer;
    // Still running after 200 ms means that the 404 did not end the wait.
    EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "a forged state ended the wait";
    session.cancel();
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "wait did not return after cancel()";
    EXPECT_FALSE(waited.get());
}

TEST(signin, endpoints_must_be_https_or_loopback)
{
    // Plain http to a host name is refused before any request is sent.
    EXPECT_THROW(oauth::refresh("http://login.example.com/token", {"id", ""}, "r"),
                 oauth::bad_answer);
}
