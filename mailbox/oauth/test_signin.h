// A real sign-in for the Windows tests: the authorization server that scripts/oauth-fixture
// started (its directory in NURVO_OAUTH_DIR, a Linux path) and a browser, scripts/test-browser,
// that Wine's winebrowser starts for ShellExecuteW of the authorization URL.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "mailbox/oauth/signin.h"
#include "text/win32.h"
#include "winsock/https.h"

namespace test_signin {
inline std::string unix_dir()
{
    char const* dir = std::getenv("NURVO_OAUTH_DIR");
    return dir ? dir : "";
}

inline std::string windows_path(std::string const& unix_path)
{
    std::string path = "Z:" + unix_path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

inline std::string slurp(std::string const& unix_path)
{
    std::ifstream in(windows_path(unix_path), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The server's base URL, http://127.0.0.1:PORT.
inline std::string server()
{
    auto const env = slurp(unix_dir() + "/oauth.env");
    auto const at = env.find("OAUTH=");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no oauth.env in NURVO_OAUTH_DIR";
        return {};
    }
    return env.substr(at + 6, env.find('\n', at) - at - 6);
}

inline oauth::endpoints endpoints()
{
    auto const base = server();
    return {base + "/authorize", base + "/token", "mail offline_access"};
}

inline oauth::client const client{"nurvo-test", ""};

// The browser ShellExecuteW starts from now on, with `arguments` before the URL.
inline void use_browser(std::string const& arguments = "")
{
    char const* source = std::getenv("NURVO_SOURCE");
    auto const command = std::string(source ? source : "") + "/scripts/test-browser --log " +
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

inline void open_in_browser(std::string const& url)
{
    auto const wide = to_wide(url);
    auto const started = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    ASSERT_GT(started, 32) << "ShellExecuteW failed";
}

// The tokens of a whole sign-in as the test user, through the browser.
inline oauth::token_response sign_in()
{
    use_browser();
    oauth::signin session(endpoints(), client, "alice");
    open_in_browser(session.url());
    auto const tokens = session.wait({"<p>Signed in</p>", "<p>Refused</p>"}, 60000);
    if (!tokens) {
        ADD_FAILURE() << "no request from the browser within 60 s; its log:\n"
                      << slurp(unix_dir() + "/browser.log");
        return {};
    }
    return *tokens;
}

// A hook of the test server: "expire" ends every access token now, "revoke" every sign-in.
inline void server_hook(std::string const& what)
{
    https::post_form(server() + "/test/" + what, "", 1 << 16);
}

// How often the token endpoint was asked to refresh so far.
inline int refreshes()
{
    auto const body = https::post_form(server() + "/test/calls", "", 1 << 16).body;
    auto const at = body.find("\"refresh_token\":");
    return at == std::string::npos ? -1 : std::atoi(body.c_str() + at + 16);
}
} // namespace test_signin
