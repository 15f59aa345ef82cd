#include "winsock/loopback_listener.h"

#include "winsock/winsock.h"

#include <winsock2.h>

#include <ws2tcpip.h>

#include <chrono>

namespace {
// The most of a request head we read: a browser's is well under 2 KB.
constexpr std::size_t head_limit = 16 * 1024;

// Closes an accepted client at the end of its turn in serve(), also on `continue`, on `return` and
// when the handler throws.
class socket_handle {
public:
    explicit socket_handle(SOCKET s) : _s(s) {}
    socket_handle(socket_handle const&) = delete;
    socket_handle& operator=(socket_handle const&) = delete;
    ~socket_handle()
    {
        if (_s != INVALID_SOCKET) ::closesocket(_s);
    }
    SOCKET get() const { return _s; }

private:
    SOCKET _s;
};

std::string status_line(int status)
{
    switch (status) {
    case 200:
        return "200 OK";
    case 400:
        return "400 Bad Request";
    default:
        return "404 Not Found";
    }
}

// The request line of what the client sends, or empty when it sends no whole head in time.
std::string request_line(SOCKET s)
{
    std::string head;
    char buffer[2048];
    while (head.find("\r\n\r\n") == head.npos && head.size() < head_limit) {
        int const got = ::recv(s, buffer, sizeof buffer, 0);
        // A close, an error and a receive time-out all end here, and serve() then drops the client
        // without an answer.
        if (got <= 0) return {};
        head.append(buffer, static_cast<std::size_t>(got));
    }
    auto const end = head.find("\r\n");
    return end == head.npos ? std::string() : head.substr(0, end);
}

void answer(SOCKET s, loopback_listener::reply const& reply)
{
    // Content-Length counts bytes, not characters, and size() gives just that: "signed in" yields
    // 9.
    std::string out = "HTTP/1.1 " + status_line(reply.status) +
                      "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                      "Content-Length: " +
                      std::to_string(reply.page.size()) + "\r\nConnection: close\r\n\r\n" +
                      reply.page;
    std::size_t sent = 0;
    while (sent < out.size()) {
        int const n = ::send(s, out.data() + sent, static_cast<int>(out.size() - sent), 0);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(s, SD_SEND);
}
} // namespace

loopback_listener::loopback_listener() : _socket(INVALID_SOCKET)
{
    // The destructor does not run when a constructor throws, so whatever open() had acquired by
    // then is released here.
    try {
        open();
    } catch (...) {
        release();
        throw;
    }
}

void loopback_listener::open()
{
    SOCKET const s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) throw winsock::error();
    _socket = s;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // Exclusive, so no other program can bind the same port and take the browser's request.
    BOOL exclusive = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char const*>(&exclusive),
                 sizeof exclusive);
    _accept = ::WSACreateEvent();
    _stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The zeroed address asks for port 0, so the system picks one and getsockname writes it back
    // into `address`. WSAEventSelect also makes the listener non-blocking, which the accept loop
    // in serve() needs.
    if (!_accept || !_stop || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        ::listen(s, 4) || ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) ||
        ::WSAEventSelect(s, _accept, FD_ACCEPT)) {
        throw winsock::error();
    }
    _port = ntohs(address.sin_port);
}

loopback_listener::~loopback_listener()
{
    release();
}

void loopback_listener::release() noexcept
{
    if (_socket != INVALID_SOCKET) ::closesocket(static_cast<SOCKET>(_socket));
    _socket = INVALID_SOCKET;
    if (_accept) ::WSACloseEvent(_accept);
    if (_stop) ::CloseHandle(_stop);
    _accept = _stop = nullptr;
}

void loopback_listener::stop() noexcept
{
    ::SetEvent(_stop);
}

bool loopback_listener::serve(handler const& handle, unsigned long milliseconds)
{
    using clock = std::chrono::steady_clock;
    auto const deadline = clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        auto const left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) return false;
        // When both are signalled the wait reports the lower index, so a stop wins over a waiting
        // connection.
        HANDLE const events[] = {_stop, _accept};
        DWORD const woke = ::WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(left));
        if (woke != WAIT_OBJECT_0 + 1) return false;
        ::WSAResetEvent(_accept);
        // The event was reset before the queue is drained: a connection that arrives meanwhile
        // sets it again, whereas a reset afterwards could wipe out that signal. The loop ends when
        // accept finds no client left.
        for (;;) {
            socket_handle const client(::accept(static_cast<SOCKET>(_socket), nullptr, nullptr));
            if (client.get() == INVALID_SOCKET) break;
            // An accepted socket inherits the listener's event selection and non-blocking mode.
            u_long blocking = 0;
            DWORD const wait = 2000;
            if (::WSAEventSelect(client.get(), nullptr, 0) ||
                ::ioctlsocket(client.get(), FIONBIO, &blocking) ||
                ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO,
                             reinterpret_cast<char const*>(&wait), sizeof wait) ||
                ::setsockopt(client.get(), SOL_SOCKET, SO_SNDTIMEO,
                             reinterpret_cast<char const*>(&wait), sizeof wait)) {
                continue;
            }
            auto const line = request_line(client.get());
            if (line.empty()) continue;
            auto const reply = handle(line);
            answer(client.get(), reply);
            if (reply.done) return true;
            // Polled between clients, because a steady row of them would keep the loop from
            // getting back to the outer wait.
            if (::WaitForSingleObject(_stop, 0) == WAIT_OBJECT_0) return false;
        }
    }
}
