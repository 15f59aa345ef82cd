#include <winsock2.h>
#include <ws2tcpip.h>

#include <climits>

#include "winsock/addresses.h"
#include "winsock/winsock.h"

static_assert(winsock::invalid == INVALID_SOCKET);
static_assert(winsock::ipv4 == AF_INET && winsock::ipv6 == AF_INET6 &&
              winsock::unspecified == AF_UNSPEC);

winsock::error::error() : error(WSAGetLastError()) {}

winsock& winsock::operator=(winsock&& other) noexcept
{
    if (this != &other) {
        close();
        release();
        _socket = other._socket.exchange(invalid);
        _closed = other._closed.exchange(invalid);
    }
    return *this;
}

SOCKET connect_first(addrinfo const* list)
{
    for (auto const* entry = list; entry; entry = entry->ai_next) {
        SOCKET s = ::socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
        if (s == INVALID_SOCKET) continue;
        if (::connect(s, entry->ai_addr, static_cast<int>(entry->ai_addrlen)) == 0) return s;
        int const code = WSAGetLastError();
        ::closesocket(s);
        WSASetLastError(code);
    }
    return INVALID_SOCKET;
}

void winsock::connect(std::string const& host, std::string const& service, int family)
{
    close();
    release();
    std::string const name = idn(host);
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (int const code = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &list)) {
        WSASetLastError(code);
        throw error(code);
    }
    SOCKET const s = connect_first(list);
    int const code = WSAGetLastError();
    ::freeaddrinfo(list);
    if (s == INVALID_SOCKET) throw error(code);
    _socket = s;
}

void winsock::settimeout()
{
    SOCKET const s = _socket;
    u_long blocking = 0;
    if (::ioctlsocket(s, FIONBIO, &blocking)) throw error();
    DWORD const ms = timeout;
    auto const* value = reinterpret_cast<char const*>(&ms);
    if (::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, value, sizeof ms)) throw error();
    if (::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, value, sizeof ms)) throw error();
}

namespace {
std::size_t result(int n)
{
    if (n >= 0) return static_cast<std::size_t>(n);
    switch (int const code = WSAGetLastError()) {
    case WSAEWOULDBLOCK:
        return 0;
    case WSAETIMEDOUT:
        throw winsock::timedout();
    default:
        throw winsock::error(code);
    }
}

int clamp(std::size_t size)
{
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}
} // namespace

std::size_t winsock::recv(char* buffer, std::size_t size)
{
    return result(::recv(_socket, buffer, clamp(size), 0));
}

std::size_t winsock::send(char const* data, std::size_t length)
{
    return result(::send(_socket, data, clamp(length), 0));
}

// The handle is taken out first, so a second close (another thread, the destructor) finds
// nothing to do. The shutdown makes every later recv or send on it fail at once. A call
// already blocked in another thread needs its I/O cancelled: Wine does not wake it at the
// shutdown, and closing the handle, which would, has to wait for the owner (see _closed).
void winsock::close() noexcept
{
    SOCKET const s = _socket.exchange(invalid);
    if (s == INVALID_SOCKET) return;
    ::shutdown(s, SD_BOTH);
    ::CancelIoEx(reinterpret_cast<HANDLE>(s), nullptr);
    char discard[32];
    while (::recv(s, discard, sizeof discard, 0) > 0) {
    }
    _closed = s;
}

void winsock::release() noexcept
{
    if (SOCKET const s = _closed.exchange(invalid); s != INVALID_SOCKET) ::closesocket(s);
}

std::string winsock::local() const
{
    sockaddr_storage address{};
    int length = sizeof address;
    if (::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    return numeric(&address, length);
}

std::string winsock::numeric(void const* address, int length)
{
    char text[NI_MAXHOST];
    if (::getnameinfo(static_cast<sockaddr const*>(address), length, text, sizeof text, nullptr, 0,
                      NI_NUMERICHOST) != 0)
        return {};
    return text;
}
