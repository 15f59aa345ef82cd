// Loopback helpers for the network tests: Winsock started for the test program, and a
// listening socket on a free port that the test accepts from by hand.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <string>

namespace test_network {
struct session : testing::Environment {
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override { WSACleanup(); }
};

struct socket_owner {
    SOCKET s = INVALID_SOCKET;
    socket_owner() = default;
    explicit socket_owner(SOCKET s) : s(s) {}
    socket_owner(socket_owner&& other) noexcept : s(other.s) { other.s = INVALID_SOCKET; }
    socket_owner& operator=(socket_owner&& other) noexcept
    {
        std::swap(s, other.s);
        return *this;
    }
    ~socket_owner()
    {
        if (s != INVALID_SOCKET) closesocket(s);
    }
};

// Listens on the loopback address of `family` with a port of the system's choosing.
class listener {
public:
    explicit listener(int family = AF_INET)
    {
        _socket.s = socket(family, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_storage address{};
        int size = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
        if (family == AF_INET6) {
            auto& a = reinterpret_cast<sockaddr_in6&>(address);
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
        } else {
            auto& a = reinterpret_cast<sockaddr_in&>(address);
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        }
        bind(_socket.s, reinterpret_cast<sockaddr*>(&address), size);
        listen(_socket.s, 8);
        getsockname(_socket.s, reinterpret_cast<sockaddr*>(&address), &size);
        _port = ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
    }
    std::string port() const { return std::to_string(_port); }
    socket_owner accept() const { return socket_owner(::accept(_socket.s, nullptr, nullptr)); }

private:
    socket_owner _socket;
    unsigned short _port = 0;
};

// A port on which nothing listens (taken from a listener that is closed again).
inline std::string closed_port(int family = AF_INET)
{
    return listener(family).port();
}
} // namespace test_network
