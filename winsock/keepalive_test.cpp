#include "winsock/test_network.h"
#include "winsock/test_peers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>

#include "winsock/addresses.h"
#include "winsock/winsock.h"

using namespace test_network;

namespace {
auto* const environment = testing::AddGlobalTestEnvironment(new session);

struct kernel_timer {
    int kind;
    double seconds_left;
};

// Under Wine on Linux, the kernel's timer of the TCP socket bound to 127.0.0.1:`port`, read
// from /proc/net/tcp through drive Z: (kind 2 is the keep-alive timer; the time left is in
// clock ticks of 1/100 s). None elsewhere.
std::optional<kernel_timer> linux_timer(unsigned short port)
{
    std::ifstream table("Z:\\proc\\net\\tcp");
    char local[16];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues, timer;
        fields >> slot >> address >> remote >> state >> queues >> timer;
        if (address != local || timer.size() != 11) continue;
        return kernel_timer{std::stoi(timer.substr(0, 2), nullptr, 16),
                            std::stoul(timer.substr(3), nullptr, 16) / 100.0};
    }
    return std::nullopt;
}

struct addresses {
    addrinfo* list = nullptr;
    explicit addresses(std::string const& port)
    {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        EXPECT_EQ(::getaddrinfo("127.0.0.1", port.c_str(), &hints, &list), 0);
    }
    ~addresses() { ::freeaddrinfo(list); }
};

// Lowers the keep-alive times, and raises the receive time-out well above them.
struct quick_keepalive {
    unsigned long idle = winsock::keepalive_idle, interval = winsock::keepalive_interval,
                  timeout = winsock::timeout;
    quick_keepalive()
    {
        winsock::keepalive_idle = 1000;
        winsock::keepalive_interval = 1000;
        winsock::timeout = 120000;
    }
    ~quick_keepalive()
    {
        winsock::keepalive_idle = idle;
        winsock::keepalive_interval = interval;
        winsock::timeout = timeout;
    }
};

std::string read_line(winsock& connection)
{
    std::string line;
    char c;
    while (line.empty() || line.back() != '\n') {
        if (!connection.recv(&c, 1)) break;
        line += c;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}
} // namespace

// Every connection probes a quiet link: keep-alive is on, and (where the kernel can be asked)
// its first probe is due two minutes after the last traffic.
TEST(keepalive, is_on_for_every_connection)
{
    EXPECT_EQ(winsock::keepalive_idle, 120000u);
    EXPECT_EQ(winsock::keepalive_interval, 10000u);
    listener server;
    addresses const to(server.port());
    HANDLE const never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    socket_owner const client(connect_first(to.list, never, 60000));
    CloseHandle(never);
    ASSERT_NE(client.s, INVALID_SOCKET);
    auto const peer = server.accept();

    BOOL on = FALSE;
    int size = sizeof on;
    ASSERT_EQ(getsockopt(client.s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char*>(&on), &size),
              0);
    EXPECT_TRUE(on);

    sockaddr_in local{};
    size = sizeof local;
    ASSERT_EQ(getsockname(client.s, reinterpret_cast<sockaddr*>(&local), &size), 0);
    auto const timer = linux_timer(ntohs(local.sin_port));
    if (!timer) GTEST_SKIP() << "no kernel socket table to read the keep-alive time from";
    EXPECT_EQ(timer->kind, 2);
    EXPECT_GT(timer->seconds_left, 100);
    EXPECT_LE(timer->seconds_left, 120);
}

// A link that dies without a word (every packet dropped, no reset, as after a resume from
// sleep or on a dead route): a read waiting on it fails once the keep-alive probes go
// unanswered, long before the receive time-out, and the connection is gone.
TEST(keepalive, a_silently_dropped_link_fails_a_waiting_read)
{
    quick_keepalive quick;
    winsock control;
    test_peers::start_scenario(control, "drop");
    std::string const answer = read_line(control);
    if (answer.rfind("unavailable", 0) == 0) GTEST_SKIP() << "no drop rule here: " << answer;

    winsock link;
    link.connect("127.0.0.1", answer, winsock::ipv4);
    link.settimeout();
    ASSERT_EQ(link.send("go\n", 3), 3u);
    ASSERT_EQ(read_line(link), "ok");
    auto waiting = std::async(std::launch::async, [&] {
        char buffer[16];
        return link.recv(buffer, sizeof buffer);
    });
    // One second idle and ten probes a second apart at most; the receive time-out is two
    // minutes, so an end before one minute is the keep-alive's.
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_THROW(waiting.get(), winsock::error);
    char buffer[16];
    std::size_t after = 1;
    try {
        after = link.recv(buffer, sizeof buffer);
    } catch (winsock::error const&) {
        after = 0;
    }
    EXPECT_EQ(after, 0u) << "the connection is still there";
}
