#include "winsock/test_network.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "winsock/addresses.h"
#include "winsock/winsock.h"

using namespace test_network;

namespace {
auto* const environment = testing::AddGlobalTestEnvironment(new session);

std::string message(std::exception const& e)
{
    return e.what();
}

// Restores the time-out that a test lowered.
struct timeout_guard {
    unsigned long saved = winsock::timeout;
    explicit timeout_guard(unsigned long ms) { winsock::timeout = ms; }
    ~timeout_guard() { winsock::timeout = saved; }
};
} // namespace

TEST(winsock, exchange_then_peer_close_reads_zero)
{
    listener server;
    winsock client;
    client.connect("localhost", server.port(), winsock::unspecified);
    client.settimeout();
    auto peer = server.accept();
    ASSERT_EQ(::send(peer.s, "* OK", 4, 0), 4);
    EXPECT_EQ(client.send("a1\r\n", 4), 4u);
    char buffer[16];
    std::string got;
    while (got.size() < 4) {
        auto const n = client.recv(buffer, sizeof buffer);
        ASSERT_GT(n, 0u);
        got.append(buffer, n);
    }
    EXPECT_EQ(got, "* OK");
    // Unread bytes at the peer would turn its close into a reset instead of an end of stream.
    char line[4];
    ASSERT_EQ(::recv(peer.s, line, sizeof line, MSG_WAITALL), 4);
    EXPECT_EQ(std::string(line, 4), "a1\r\n");
    peer = socket_owner();
    EXPECT_EQ(client.recv(buffer, sizeof buffer), 0u);
}

TEST(winsock, resolution_by_family)
{
    listener v4(AF_INET), v6(AF_INET6);
    struct {
        char const* host;
        int family;
        std::string port;
        bool connects;
    } const cases[] = {
        {"127.0.0.1", winsock::ipv4, v4.port(), true},
        {"localhost", winsock::unspecified, v4.port(), true},
        {"::1", winsock::ipv6, v6.port(), true},
        {"::1", winsock::unspecified, v6.port(), true},
        // Only an IPv6 address for IPv4, and the other way round: the resolver refuses.
        {"::1", winsock::ipv4, v6.port(), false},
        {"127.0.0.1", winsock::ipv6, v4.port(), false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " family " + std::to_string(c.family));
        winsock client;
        try {
            client.connect(c.host, c.port, c.family);
            EXPECT_TRUE(c.connects);
            EXPECT_TRUE(client.connected());
        } catch (winsock::error const& e) {
            EXPECT_FALSE(c.connects) << e.what();
            EXPECT_NE(e.code(), 0);
            EXPECT_EQ(message(e), "winsock error #" + std::to_string(e.code()));
            EXPECT_FALSE(client.connected());
        }
    }
}

TEST(winsock, refused_connection_reports_the_socket_error)
{
    winsock client;
    try {
        client.connect("127.0.0.1", closed_port(), winsock::ipv4);
        FAIL() << "connected to a closed port";
    } catch (winsock::error const& e) {
        EXPECT_EQ(message(e), "winsock error #10061");
    }
}

// The resolver on the test machine gives no name both families, so the walk over an
// answer is tried on lists made by hand: whichever order, the address that listens wins.
TEST(winsock, first_address_that_accepts_wins)
{
    listener v4(AF_INET);
    auto const free6 = closed_port(AF_INET6);
    sockaddr_in6 a6{};
    a6.sin6_family = AF_INET6;
    a6.sin6_addr = in6addr_loopback;
    a6.sin6_port = htons(static_cast<u_short>(std::stoi(free6)));
    sockaddr_in a4{};
    a4.sin_family = AF_INET;
    a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a4.sin_port = htons(static_cast<u_short>(std::stoi(v4.port())));
    addrinfo refusing{}, listening{};
    refusing.ai_family = AF_INET6;
    refusing.ai_socktype = SOCK_STREAM;
    refusing.ai_addr = reinterpret_cast<sockaddr*>(&a6);
    refusing.ai_addrlen = sizeof a6;
    listening.ai_family = AF_INET;
    listening.ai_socktype = SOCK_STREAM;
    listening.ai_addr = reinterpret_cast<sockaddr*>(&a4);
    listening.ai_addrlen = sizeof a4;

    HANDLE const never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    refusing.ai_next = &listening;
    SOCKET s = connect_first(&refusing, never, 60000);
    ASSERT_NE(s, INVALID_SOCKET);
    closesocket(s);

    refusing.ai_next = nullptr;
    listening.ai_next = &refusing;
    s = connect_first(&listening, never, 60000);
    ASSERT_NE(s, INVALID_SOCKET);
    closesocket(s);

    listening.ai_next = nullptr;
    EXPECT_EQ(connect_first(&refusing, never, 60000), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);

    // An address that does not answer costs one time-out, and the walk goes on.
    full_backlog hanging;
    a4.sin_port = htons(static_cast<u_short>(std::stoi(hanging.port())));
    sockaddr_in a4_listening = a4;
    a4_listening.sin_port = htons(static_cast<u_short>(std::stoi(v4.port())));
    addrinfo answering = listening;
    answering.ai_addr = reinterpret_cast<sockaddr*>(&a4_listening);
    listening.ai_next = &answering;
    s = connect_first(&listening, never, 300);
    ASSERT_NE(s, INVALID_SOCKET);
    closesocket(s);
    listening.ai_next = nullptr;
    EXPECT_EQ(connect_first(&listening, never, 300), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    CloseHandle(never);
}

TEST(winsock, silent_server_times_out)
{
    EXPECT_EQ(winsock::timeout, 60000u);
    timeout_guard lowered(200);
    listener server;
    winsock client;
    client.connect("127.0.0.1", server.port(), winsock::ipv4);
    client.settimeout();
    auto peer = server.accept();
    char buffer[8];
    try {
        client.recv(buffer, sizeof buffer);
        FAIL() << "no time-out";
    } catch (winsock::timedout const& e) {
        EXPECT_EQ(message(e), "Timed out");
    }
}

// A server that stops reading: once the socket buffers are full a send must end in
// "Timed out", not report 0 bytes accepted, which would leave the caller's loop spinning.
TEST(winsock, send_to_a_server_that_does_not_read_times_out)
{
    timeout_guard lowered(200);
    listener server;
    winsock client;
    client.connect("127.0.0.1", server.port(), winsock::ipv4);
    client.settimeout();
    auto peer = server.accept();
    std::string const chunk(1 << 16, 'x');
    std::size_t sent = 0;
    try {
        // Far more than any loopback buffer holds; the bound only keeps a fault finite.
        while (sent < (std::size_t{1} << 30)) {
            std::size_t const n = client.send(chunk.data(), chunk.size());
            ASSERT_GT(n, 0u) << "after " << sent << " bytes";
            sent += n;
        }
        FAIL() << "no time-out after " << sent << " bytes";
    } catch (winsock::timedout const& e) {
        EXPECT_EQ(message(e), "Timed out");
    }
}

TEST(winsock, close_is_idempotent_and_later_calls_fail)
{
    listener server;
    winsock client;
    client.connect("127.0.0.1", server.port(), winsock::ipv4);
    client.close();
    client.close();
    EXPECT_FALSE(client.connected());
    char buffer[4];
    EXPECT_THROW(client.recv(buffer, sizeof buffer), winsock::error);
    EXPECT_THROW(client.send("x", 1), winsock::error);
}

TEST(winsock, move_hands_the_connection_over)
{
    listener server;
    winsock first;
    first.connect("127.0.0.1", server.port(), winsock::ipv4);
    auto peer = server.accept();
    winsock second(std::move(first));
    EXPECT_FALSE(first.connected());
    first.close();
    second.settimeout();
    EXPECT_EQ(second.send("ok", 2), 2u);
    char buffer[2];
    EXPECT_EQ(::recv(peer.s, buffer, 2, MSG_WAITALL), 2);
}

// A fetch is cancelled from the main thread while its own thread waits for a server that
// says nothing: the wait must end long before the one-minute time-out.
TEST(winsock, close_from_another_thread_ends_a_blocked_read)
{
    listener server;
    winsock client;
    client.connect("127.0.0.1", server.port(), winsock::ipv4);
    client.settimeout();
    auto peer = server.accept();
    std::promise<void> entering;
    auto reader = std::async(std::launch::async, [&] {
        char buffer[16];
        entering.set_value();
        return client.recv(buffer, sizeof buffer);
    });
    entering.get_future().wait();
    // Give the reader time to block in the receive; if it has not yet, it fails at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client.close();
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_THROW(reader.get(), winsock::error);
}

// A host that does not answer the TCP handshake: the connect has a time-out of its own, the
// receive time-out, and reports it as the system would.
TEST(winsock, connect_that_gets_no_answer_times_out)
{
    timeout_guard lowered(300);
    full_backlog hanging;
    winsock client;
    try {
        client.connect("127.0.0.1", hanging.port(), winsock::ipv4);
        FAIL() << "connected to a full backlog";
    } catch (winsock::error const& e) {
        EXPECT_EQ(message(e), "winsock error #10060");
    }
    EXPECT_FALSE(client.connected());
}

// A stop (close from another thread) ends a connect waiting for an answer long before its
// own time-out; a connect after a close fails at once.
TEST(winsock, close_from_another_thread_ends_a_connect)
{
    timeout_guard minute(60000);
    full_backlog hanging;
    winsock client;
    auto connecting = std::async(
        std::launch::async, [&] { client.connect("127.0.0.1", hanging.port(), winsock::ipv4); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client.close();
    ASSERT_EQ(connecting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    try {
        connecting.get();
        FAIL() << "connected after the close";
    } catch (winsock::error const& e) {
        EXPECT_EQ(message(e), "winsock error #10004");
    }
    EXPECT_FALSE(client.connected());

    listener server;
    try {
        client.connect("127.0.0.1", server.port(), winsock::ipv4);
        FAIL() << "connected after the close";
    } catch (winsock::error const& e) {
        EXPECT_EQ(message(e), "winsock error #10004");
    }
    EXPECT_FALSE(server.pending(300)) << "tried to connect although closed";
}

namespace {
// A resolver that answers only once the test lets it, through the real one.
HANDLE answer_now;
std::atomic<int> answered{0};
std::atomic<int> answer_code{-1};
int WSAAPI late_resolver(char const* name, char const* service, addrinfo const* hints,
                         addrinfo** result)
{
    WaitForSingleObject(answer_now, INFINITE);
    int const code = ::getaddrinfo(name, service, hints, result);
    answer_code = code;
    ++answered;
    return code;
}

// Starts a connect whose look-up waits for answer_now, stops it and destroys the socket
// object; the look-up is left running.
void abandon_a_lookup(std::string const& port)
{
    answer_now = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    answered = 0;
    answer_code = -1;
    resolve = late_resolver;
    winsock client;
    auto connecting = std::async(std::launch::async,
                                 [&] { client.connect("localhost", port, winsock::unspecified); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client.close();
    ASSERT_EQ(connecting.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the connect did not end at the close";
    try {
        connecting.get();
        FAIL() << "connected after the close";
    } catch (winsock::error const& e) {
        EXPECT_EQ(message(e), "winsock error #10004");
    }
    EXPECT_EQ(answered, 0);
}

// Lets the abandoned look-up answer and waits for it.
void answer_the_lookup()
{
    SetEvent(answer_now);
    for (int i = 0; i < 1000 && answered == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(answered, 1) << "the abandoned look-up did not answer within 10 s";
    resolve = ::getaddrinfo;
    CloseHandle(answer_now);
}
} // namespace

// A name look-up that hangs cannot be interrupted: the stop leaves it running, ends the
// connect, and the answer that comes later (after the socket object is gone) is dropped.
TEST(winsock, close_abandons_a_name_lookup)
{
    listener server;
    abandon_a_lookup(server.port());
    answer_the_lookup();
    EXPECT_EQ(answer_code, 0);
    // The dropped answer was not used to connect after all.
    EXPECT_FALSE(server.pending(300));
}

// The caller may end its use of Winsock (the program at its exit) while the look-up it left
// still runs: the look-up keeps Winsock started for itself and still gets its answer.
TEST(winsock, an_abandoned_lookup_outlives_the_callers_winsock)
{
    abandon_a_lookup(closed_port());
    WSACleanup();
    answer_the_lookup();
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(answer_code, 0) << "the look-up ran without Winsock";
}
