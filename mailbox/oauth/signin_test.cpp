#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include "mailbox/oauth/signin.h"
#include "text/win32.h"
#include "winsock/test_network.h"
#include "winsock/winsock.h"

namespace {
testing::Environment* const sockets = testing::AddGlobalTestEnvironment(new test_network::session);

std::string unix_dir()
{
    return std::getenv("NURVO_OAUTH_DIR");
}

std::string windows_path(std::string const& unix_path)
{
    std::string path = "Z:" + unix_path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string slurp(std::string const& unix_path)
{
    std::ifstream in(windows_path(unix_path), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string server()
{
    auto const env = slurp(unix_dir() + "/oauth.env");
    auto const at = env.find("OAUTH=");
    if (at == env.npos) ADD_FAILURE() << "no oauth.env in NURVO_OAUTH_DIR";
    return env.substr(at + 6, env.find('\n', at) - at - 6);
}

// Wine's winebrowser starts the first program of this value for ShellExecuteW of a URL.
void use_browser(std::string const& arguments)
{
    auto const command = std::string(std::getenv("NURVO_SOURCE")) + "/scripts/test-browser --log " +
                         unix_dir() + "/browser.log " + arguments;
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    auto const wide = to_wide(command);
    RegSetValueExW(key, L"Browsers", 0, REG_SZ, reinterpret_cast<BYTE const*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void open_in_browser(std::string const& url)
{
    auto const wide = to_wide(url);
    ASSERT_GT(reinterpret_cast<INT_PTR>(
                  ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL)),
              32);
}

oauth::endpoints test_server()
{
    auto const base = server();
    return {base + "/authorize", base + "/token", "mail offline_access"};
}

oauth::signin::pages const pages{"<p>Signed in</p>", "<p>Refused</p>"};
} // namespace

TEST(signin, through_the_browser_to_tokens)
{
    use_browser("");
    oauth::signin session(test_server(), {"nurvo-test", ""}, "alice@example.com");
    open_in_browser(session.url());
    auto const tokens = session.wait(pages, 60000);
    ASSERT_TRUE(tokens) << "no request from the browser within 60 s; its log:\n"
                        << slurp(unix_dir() + "/browser.log");
    EXPECT_TRUE(tokens->error.empty()) << tokens->error;
    EXPECT_FALSE(tokens->access_token.empty());
    EXPECT_FALSE(tokens->refresh_token.empty());
    EXPECT_EQ(tokens->expires_in, 30);
    auto const log = slurp(unix_dir() + "/browser.log");
    EXPECT_NE(log.find("login_hint=alice%40example.com"), log.npos) << log;
    EXPECT_NE(log.find("code_challenge_method=S256"), log.npos) << log;
    EXPECT_NE(log.find("page <p>Signed in</p>"), log.npos) << log;

    // The refresh token works, and the server rotates it.
    auto const renewed =
        oauth::refresh(test_server().token, {"nurvo-test", ""}, tokens->refresh_token);
    EXPECT_FALSE(renewed.access_token.empty());
    EXPECT_NE(renewed.refresh_token, tokens->refresh_token);
    auto const old = oauth::refresh(test_server().token, {"nurvo-test", ""}, tokens->refresh_token);
    EXPECT_EQ(old.error, "invalid_grant");
}

TEST(signin, a_refusal_in_the_browser_ends_the_wait)
{
    use_browser("--deny");
    oauth::signin session(test_server(), {"nurvo-test", ""}, "");
    open_in_browser(session.url());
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
    oauth::signin session(test_server(), {"nurvo-test", ""}, "");
    auto const port = session.url().substr(session.url().find("127.0.0.1%3A") + 12);
    auto waited = std::async(std::launch::async, [&] { return session.wait(pages, 600000); });
    winsock forger;
    forger.connect("127.0.0.1", port.substr(0, port.find('%')), winsock::ipv4);
    forger.settimeout();
    std::string const request = "GET /?code=stolen&state=forged HTTP/1.1\r\n\r\n";
    forger.send(request.data(), request.size());
    char buffer[64] = {};
    forger.recv(buffer, sizeof buffer - 1);
    EXPECT_TRUE(std::string(buffer).starts_with("HTTP/1.1 404")) << buffer;
    EXPECT_EQ(waited.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "a forged state ended the wait";
    session.cancel();
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "wait did not return after cancel()";
    EXPECT_FALSE(waited.get());
}

TEST(signin, endpoints_must_be_https_or_loopback)
{
    EXPECT_THROW(oauth::refresh("http://login.example.com/token", {"id", ""}, "r"),
                 oauth::bad_answer);
}
