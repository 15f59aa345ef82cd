#include <winsock2.h>
#include <ws2tcpip.h>

#include <mstcpip.h>

#include <climits>
#include <memory>
#include <string>

#include "text/win32error.h"
#include "text/win32handle.h"
#include "winsock/addresses.h"
#include "winsock/winsock.h"

static_assert(winsock::invalid == INVALID_SOCKET);
static_assert(winsock::ipv4 == AF_INET && winsock::ipv6 == AF_INET6 &&
              winsock::unspecified == AF_UNSPEC);

winsock::error::error() : error(WSAGetLastError()) {}

winsock& winsock::operator=(winsock&& other) noexcept
{
    if (this != &other) {
        drop();
        release();
        _socket = other._socket.exchange(invalid);
        _closed = other._closed.exchange(invalid);
    }
    return *this;
}

winsock::~winsock()
{
    close();
    release();
    if (_wake) ::CloseHandle(_wake);
}

namespace {
struct free_list {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using address_list = std::unique_ptr<addrinfo, free_list>;

// One look-up, shared by the connect waiting for it and the system's thread pool running
// it. A connect that is stopped walks away; the look-up then finishes alone and the last
// owner frees the answer.
struct lookup {
    std::string name, service;
    addrinfo hints{};
    win32::handle done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    address_list answer;
    int code = 0;
};

// A look-up left to finish may outlive the connect, the socket object and the caller's
// Winsock start-up, and the process may end at any moment of it; it holds its own share of
// each thing it touches (the job and Winsock). It runs in the system's thread pool, not on a
// detached thread: the runtime's detach (winpthreads) now and then corrupts the start of a
// later thread, which then never runs or runs with a freed state.
void CALLBACK run_lookup(PTP_CALLBACK_INSTANCE, void* context)
{
    {
        std::unique_ptr<std::shared_ptr<lookup>> const owned(
            static_cast<std::shared_ptr<lookup>*>(context));
        lookup& job = **owned;
        addrinfo* list = nullptr;
        job.code = resolve.load()(job.name.c_str(), job.service.c_str(), &job.hints, &list);
        job.answer.reset(list);
        ::SetEvent(job.done.get());
    }
    ::WSACleanup();
}

address_list resolve_name(std::string const& name, std::string const& service, int family,
                          HANDLE wake)
{
    auto const job = std::make_shared<lookup>();
    if (!job->done) throw win32::error();
    job->name = name;
    job->service = service;
    job->hints.ai_family = family;
    job->hints.ai_socktype = SOCK_STREAM;
    // The resolver cannot be interrupted and may take as long as the system's name service
    // does, so it runs apart. The caller has Winsock started; the share taken here is the
    // look-up's own.
    auto share = std::make_unique<std::shared_ptr<lookup>>(job);
    WSADATA data;
    if (int const code = ::WSAStartup(MAKEWORD(2, 2), &data)) throw winsock::error(code);
    if (!::TrySubmitThreadpoolCallback(run_lookup, share.get(), nullptr)) {
        win32::error const failed;
        ::WSACleanup();
        throw failed;
    }
    share.release();
    HANDLE const events[] = {job->done.get(), wake};
    switch (::WaitForMultipleObjects(2, events, FALSE, INFINITE)) {
    case WAIT_OBJECT_0:
        break;
    case WAIT_OBJECT_0 + 1:
        throw winsock::error(WSAEINTR);
    default:
        throw win32::error();
    }
    if (job->code) {
        WSASetLastError(job->code);
        throw winsock::error(job->code);
    }
    return std::move(job->answer);
}

// 0 once `s` is connected to `entry`, else why not.
int attempt(SOCKET s, addrinfo const& entry, HANDLE wake, DWORD ms)
{
    win32::handle const ready(::WSACreateEvent());
    if (!ready || ::WSAEventSelect(s, ready.get(), FD_CONNECT)) return WSAGetLastError();
    int code =
        ::connect(s, entry.ai_addr, static_cast<int>(entry.ai_addrlen)) ? WSAGetLastError() : 0;
    if (code == WSAEWOULDBLOCK) {
        HANDLE const events[] = {ready.get(), wake};
        switch (::WaitForMultipleObjects(2, events, FALSE, ms)) {
        case WAIT_OBJECT_0: {
            WSANETWORKEVENTS happened{};
            code = ::WSAEnumNetworkEvents(s, ready.get(), &happened)
                       ? WSAGetLastError()
                       : happened.iErrorCode[FD_CONNECT_BIT];
            break;
        }
        case WAIT_OBJECT_0 + 1:
            code = WSAEINTR;
            break;
        case WAIT_TIMEOUT:
            code = WSAETIMEDOUT;
            break;
        default:
            code = static_cast<int>(::GetLastError());
        }
    }
    // The event selection made the socket non-blocking; it has to end before blocking mode
    // can come back.
    u_long blocking = 0;
    if (!code && (::WSAEventSelect(s, nullptr, 0) || ::ioctlsocket(s, FIONBIO, &blocking)))
        code = WSAGetLastError();
    return code;
}

int keepalive(SOCKET s)
{
    tcp_keepalive values{1, winsock::keepalive_idle, winsock::keepalive_interval};
    DWORD returned = 0;
    return ::WSAIoctl(s, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr,
                      nullptr)
               ? WSAGetLastError()
               : 0;
}
} // namespace

SOCKET connect_first(addrinfo const* list, HANDLE wake, DWORD ms)
{
    int code = WSAHOST_NOT_FOUND;
    for (auto const* entry = list; entry; entry = entry->ai_next) {
        SOCKET s = ::socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
        if (s == INVALID_SOCKET) {
            code = WSAGetLastError();
            continue;
        }
        code = attempt(s, *entry, wake, ms);
        if (!code) code = keepalive(s);
        if (!code) return s;
        ::closesocket(s);
        if (code == WSAEINTR) break;
    }
    WSASetLastError(code);
    return INVALID_SOCKET;
}

void* winsock::wake()
{
    std::lock_guard<std::mutex> hold(_stopping);
    if (_stopped) throw error(WSAEINTR);
    if (!_wake && !(_wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr))) throw win32::error();
    return _wake;
}

void winsock::connect(std::string const& host, std::string const& service, int family)
{
    drop();
    release();
    // The wake event exists before anything waits, so a close() from now on reaches the wait;
    // one that came before makes wake() throw.
    HANDLE const stop = wake();
    address_list const list = resolve_name(idn(host), service, family, stop);
    SOCKET const s = connect_first(list.get(), stop, timeout);
    if (s == INVALID_SOCKET) throw error();
    std::lock_guard<std::mutex> hold(_stopping);
    if (_stopped) {
        ::closesocket(s);
        throw error(WSAEINTR);
    }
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

// A connect in progress waits on the wake event, which stays set: a connect that starts
// after the close fails at once.
void winsock::close() noexcept
{
    {
        std::lock_guard<std::mutex> hold(_stopping);
        _stopped = true;
        if (_wake) ::SetEvent(_wake);
    }
    drop();
}

// The handle is taken out first, so a second close (another thread, the destructor) finds
// nothing to do. The shutdown makes every later recv or send on it fail at once. A call
// already blocked in another thread needs its I/O cancelled: Wine does not wake it at the
// shutdown, and closing the handle, which would, has to wait for the owner (see _closed).
void winsock::drop() noexcept
{
    SOCKET const s = _socket.exchange(invalid);
    if (s == INVALID_SOCKET) return;
    ::shutdown(s, SD_BOTH);
    ::CancelIoEx(reinterpret_cast<HANDLE>(s), nullptr);
    // Bytes the server sent that we never read would turn the close into a reset, which
    // may throw away our own last command (LOGOUT, QUIT) before it leaves; a read after the
    // shutdown only hands out what is already queued or ends at once, so this cannot block.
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
