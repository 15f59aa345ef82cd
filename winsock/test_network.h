// Loopback helpers for the network tests: Winsock started for the test program, a
// listening socket on a free port that the test accepts from by hand, and one whose backlog
// is full, so that a connect to it hangs.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    explicit listener(int family = AF_INET, int backlog = 8)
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
        listen(_socket.s, backlog);
        getsockname(_socket.s, reinterpret_cast<sockaddr*>(&address), &size);
        _port = ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
    }
    std::string port() const { return std::to_string(_port); }
    // The next connection, within 30 s; a test's reads on it give up after 30 s as well, so
    // that a test whose peer never comes or never speaks fails saying so.
    socket_owner accept() const
    {
        if (!pending(30000)) {
            ADD_FAILURE() << "no connection to port " << port() << " within 30 s";
            return socket_owner();
        }
        socket_owner peer(::accept(_socket.s, nullptr, nullptr));
        DWORD const ms = 30000;
        setsockopt(peer.s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char const*>(&ms), sizeof ms);
        return peer;
    }
    // Whether a connection waits to be accepted within `ms` milliseconds.
    bool pending(long ms) const
    {
        fd_set waiting;
        FD_ZERO(&waiting);
        FD_SET(_socket.s, &waiting);
        timeval wait{ms / 1000, ms % 1000 * 1000};
        return select(0, &waiting, nullptr, nullptr, &wait) == 1;
    }

private:
    socket_owner _socket;
    unsigned short _port = 0;
};

// A listener that never accepts, its backlog filled by connections of its own: the system
// drops the handshake of every further connect, which then waits without an answer, as
// for a host that does not answer. All of it on 127.0.0.1.
class full_backlog {
public:
    full_backlog() : _listener(AF_INET, 1)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<u_short>(std::stoi(_listener.port())));
        // The first connect that gets no answer for a while shows the queue is full.
        for (int i = 0; i < 64; ++i) {
            socket_owner& s = _waiting.emplace_back(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
            u_long nonblocking = 1;
            ioctlsocket(s.s, FIONBIO, &nonblocking);
            connect(s.s, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fd_set done;
            FD_ZERO(&done);
            FD_SET(s.s, &done);
            timeval wait{1, 0};
            if (select(0, nullptr, &done, nullptr, &wait) == 0) return;
        }
        ADD_FAILURE() << "the backlog of port " << port() << " never filled";
    }
    std::string port() const { return _listener.port(); }

private:
    listener _listener;
    std::vector<socket_owner> _waiting;
};

// A port on which nothing listens (taken from a listener that is closed again). It starts
// Winsock for itself, so tests without the session can call it; the starts nest.
inline std::string closed_port(int family = AF_INET)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    std::string port = listener(family).port();
    WSACleanup();
    return port;
}
} // namespace test_network
