#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "winsock/https.h"
#include "winsock/test_network.h"
#include "winsock/winsock.h"

namespace {
std::string peer(std::string const& path)
{
    static std::string const base = [] {
        char const* dir = std::getenv("NURVO_HTTP_PEER");
        std::string file = std::string("Z:") + (dir ? dir : "") + "/port";
        for (char& c : file)
            if (c == '/') c = '\\';
        std::string port;
        std::ifstream(file) >> port;
        if (port.empty()) ADD_FAILURE() << "no HTTP peer (NURVO_HTTP_PEER)";
        return "http://127.0.0.1:" + port;
    }();
    return base + path;
}

std::string asked()
{
    return https::post_form(peer("/asked"), "", 1 << 16).body;
}
} // namespace

TEST(https, posts_a_form_and_returns_any_status)
{
    auto const echo = https::post_form(peer("/echo"), "grant_type=refresh_token&x=%2B", 1 << 16);
    EXPECT_EQ(echo.status, 200u);
    EXPECT_EQ(
        echo.body,
        R"({"type": "application/x-www-form-urlencoded", "body": "grant_type=refresh_token&x=%2B"})");
    auto const refused = https::post_form(peer("/status/400"), "a=b", 1 << 16);
    EXPECT_EQ(refused.status, 400u);
    EXPECT_EQ(refused.body, R"({"error": "400"})");
}

TEST(https, never_follows_a_redirect)
{
    auto const before = asked();
    auto const moved = https::post_form(peer("/redirect"), "refresh_token=secret", 1 << 16);
    EXPECT_EQ(moved.status, 302u);
    auto const after = asked();
    EXPECT_EQ(after, before + "/redirect\n");
}

TEST(https, bounds_the_answer)
{
    try {
        https::post_form(peer("/big"), "", 1 << 20);
        FAIL() << "2 MiB accepted under a limit of 1 MiB";
    } catch (https::error const& e) {
        EXPECT_STREQ(e.what(), "response too long");
    }
    EXPECT_EQ(https::post_form(peer("/big"), "", 4 << 20).body.size(), 2u << 20);
}

TEST(https, failures_carry_the_system_code)
{
    try {
        https::post_form("http://127.0.0.1:" + test_network::closed_port() + "/token", "", 1 << 16);
        FAIL() << "a closed port answered";
    } catch (https::error const& e) {
        EXPECT_EQ(e.code(), 12029) << e.what(); // ERROR_WINHTTP_CANNOT_CONNECT
        EXPECT_EQ(e.why(), winsock::error::cause::unreachable);
    }
    EXPECT_THROW(https::post_form("ftp://127.0.0.1/", "", 1 << 16), https::error);
    EXPECT_THROW(https::post_form("not a url", "", 1 << 16), https::error);
}
