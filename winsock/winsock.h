// One connected TCP socket, the exceptions of the network transport, and the conversion of
// host names to their ASCII form. The header is portable (the IDN conversion and the
// exceptions build everywhere); the socket operations exist only in the Windows build.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

class winsock {
public:
    class error : public std::runtime_error {
    public:
        // What went wrong as far as the transport can tell, fixed where it is thrown.
        enum class cause { unreachable, no_answer, closed, certificate, handshake, other };

        // "winsock error #" and the code; the cause follows from the code.
        explicit error(int code);
        // The thread's last socket error (Windows build only).
        error();
        int code() const { return _code; }
        cause why() const { return _cause; }

    protected:
        error(std::string const& message, int code, cause why)
            : std::runtime_error(message), _code(code), _cause(why)
        {
        }

    private:
        int _code;
        cause _cause;
    };

    // The receive time-out expired with nothing read.
    class timedout : public error {
    public:
        timedout();
    };

    // The server's certificate failed the check of the verification level.
    class untrusted : public error {
    public:
        untrusted();
    };

    class stream;

    class tlsclient;

    // Address families as the Windows resolver numbers them.
    static constexpr int unspecified = 0;
    static constexpr int ipv4 = 2;
    static constexpr int ipv6 = 23;

    // Send and receive time-out in milliseconds applied by settimeout, and the time-out of
    // each connect attempt. Tests lower it so a silent server does not cost them a minute;
    // the program never changes it.
    static inline std::atomic<unsigned long> timeout{60000};
    // TCP keep-alive of every connection, in milliseconds: the first probe after this long
    // without traffic, then one per interval, so that a link that died without a word (a
    // resume from sleep, a dropped route) fails a waiting read within a few minutes instead
    // of never. Tests lower them; the program never changes them.
    static inline std::atomic<unsigned long> keepalive_idle{120000};
    static inline std::atomic<unsigned long> keepalive_interval{10000};

    static constexpr std::uintptr_t invalid = ~std::uintptr_t{0};

    winsock() = default;
    // The connection moves; a close() of the source before the move stays with the source.
    winsock(winsock&& other) noexcept
        : _socket(other._socket.exchange(invalid)), _closed(other._closed.exchange(invalid))
    {
    }
    winsock& operator=(winsock&& other) noexcept;
    winsock(winsock const&) = delete;
    winsock& operator=(winsock const&) = delete;
    ~winsock();

    // Resolves `host` (converted with idn) for `family` and keeps the first address that
    // accepts, each attempt bounded by `timeout`; sets the keep-alive. Drops what the object
    // held before. After a close() (before the call, or from another thread during it) it
    // fails with winsock error #10004; a name look-up still running then is left to finish
    // on its own.
    void connect(std::string const& host, std::string const& service, int family);
    // Blocking mode and the send and receive time-outs.
    void settimeout();
    // 0 when the peer has closed the connection.
    std::size_t recv(char* buffer, std::size_t size);
    // The number of bytes accepted, possibly fewer than `length`.
    std::size_t send(char const* data, std::size_t length);
    // Safe from another thread while this one is blocked in connect, recv or send: that call
    // then fails, and so does every later one.
    void close() noexcept;
    bool connected() const { return _socket.load() != invalid; }
    // The address the connection goes out from as numeric text ("192.0.2.2", "fe80::1%3"),
    // empty when it is not connected.
    std::string local() const;
    // A socket address (sockaddr of `length` bytes) as numeric text, as `local` writes it;
    // empty when it is none.
    static std::string numeric(void const* address, int length);

    // Host name in its ASCII-compatible form: labels that are not plain ASCII become
    // "xn--" and their Punycode. The narrow form takes the ANSI code page.
    static std::string idn(std::u16string_view host);
    static std::string idn(std::string_view host);

private:
    // Shuts the connection down, as close() does, but leaves later connects possible.
    void drop() noexcept;
    // Frees the handle that close() shut down.
    void release() noexcept;
    // The event that close() sets to wake a connect; throws once close() was called.
    void* wake();

    // Atomic because close may come from another thread than the one reading.
    std::atomic<std::uintptr_t> _socket{invalid};
    // The handle after close(): shut down and woken, but its number is freed only by the
    // owner (destruction, connect, move). A close from another thread that freed it at once
    // could let a new connection of another mailbox get the same number while the reading
    // thread is about to pass it to recv, which would then read that stranger's bytes.
    std::atomic<std::uintptr_t> _closed{invalid};
    // Guards the two below and the hand-over of a connected socket to _socket, so that a
    // close() either sees the new socket or makes the connect give it up.
    std::mutex _stopping;
    bool _stopped = false;
    // Manual-reset event, made by the first connect, freed only by the destructor: a close()
    // from another thread may set it at any time while the object lives.
    void* _wake = nullptr;
};
