/*
 * Tests the listener over real loopback connections: serve() runs on a second thread through
 * std::async while the test plays the browser. Each listener is declared before its future, whose
 * destructor waits for the thread, so the listener outlives serve() even when an assertion leaves
 * the test early.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "winsock/loopback_listener.h"
#include "winsock/test_network.h"
#include "winsock/winsock.h"

namespace {
// Registered during static initialisation, so Winsock is started before the first test runs;
// googletest owns and deletes the environment.
testing::Environment* const sockets = testing::AddGlobalTestEnvironment(new test_network::session);

// A browser: one request, and the whole answer the listener gives it.
std::string browse(unsigned short port, std::string const& request)
{
    winsock connection;
    connection.connect("127.0.0.1", std::to_string(port), winsock::ipv4);
    connection.settimeout();
    for (std::size_t sent = 0; sent < request.size();)
        sent += connection.send(request.data() + sent, request.size() - sent);
    // Reads until recv reports the end of the stream, so browse() returns only because the
    // listener shuts down its side after the answer.
    std::string answer;
    char buffer[4096];
    while (std::size_t got = connection.recv(buffer, sizeof buffer)) answer.append(buffer, got);
    return answer;
}
} // namespace

TEST(loopback_listener, answers_each_request_until_the_handler_is_done)
{
    loopback_listener listener;
    ASSERT_NE(listener.port(), 0);
    // Filled on the serving thread and read here only after the future is ready, so it needs no
    // lock.
    std::vector<std::string> lines;
    auto served = std::async(std::launch::async, [&] {
        return listener.serve(
            [&](std::string_view line) {
                lines.emplace_back(line);
                bool const done = line.starts_with("GET /?code=");
                return loopback_listener::reply{done, done ? 200 : 404, done ? "signed in" : ""};
            },
            60000);
    });
    auto const other = browse(listener.port(), "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(other.starts_with("HTTP/1.1 404 Not Found\r\n")) << other;
    auto const done = browse(listener.port(), "GET /?code=c&state=s HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(done.starts_with("HTTP/1.1 200 OK\r\n")) << done;
    EXPECT_TRUE(done.ends_with("\r\n\r\nsigned in")) << done;
    EXPECT_NE(done.find("Content-Type: text/html; charset=utf-8\r\n"), done.npos) << done;
    ASSERT_EQ(served.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "serve did not return after the handler said done";
    EXPECT_TRUE(served.get());
    EXPECT_EQ(lines, (std::vector<std::string>{"GET /favicon.ico HTTP/1.1",
                                               "GET /?code=c&state=s HTTP/1.1"}));
}

TEST(loopback_listener, a_silent_client_does_not_hold_the_wait)
{
    loopback_listener listener;
    auto served = std::async(std::launch::async, [&] {
        return listener.serve(
            [](std::string_view) {
                return loopback_listener::reply{true, 200, "ok"};
            },
            60000);
    });
    // Connects first and sends nothing, so the browser's request is queued behind it until its
    // two-second receive time-out. It never reaches the handler, as its request line stays empty.
    winsock silent;
    silent.connect("127.0.0.1", std::to_string(listener.port()), winsock::ipv4);
    auto const answer = browse(listener.port(), "GET /?code=c HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(answer.ends_with("ok")) << answer;
    ASSERT_EQ(served.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "serve did not return after the second client's request";
    EXPECT_TRUE(served.get());
}

TEST(loopback_listener, stop_and_time_out_end_the_wait)
{
    loopback_listener listener;
    auto never = [](std::string_view) { return loopback_listener::reply{}; };
    EXPECT_FALSE(listener.serve(never, 50));
    // Ten minutes is far beyond the 60 s allowed below, so only stop() can make this pass. If
    // serve() has not begun to wait after the sleep, the manual-reset event still holds the stop
    // for it.
    auto served = std::async(std::launch::async, [&] { return listener.serve(never, 600000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    listener.stop();
    ASSERT_EQ(served.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "serve did not return after stop()";
    EXPECT_FALSE(served.get());
}
