#include "winsock/mailstream.h"

namespace {
// What a read or write on a closed socket reports.
constexpr int not_a_socket = 10038;

DWORD checks(int level)
{
    using t = winsock::tlsclient;
    switch (level) {
    case 1:
        return t::ignore_revocation | t::ignore_unknown_ca | t::ignore_wrong_usage | t::ignore_date;
    case 2:
        return t::ignore_unknown_ca;
    default:
        return 0;
    }
}
} // namespace

void tcpstream::close()
{
    std::lock_guard<std::mutex> hold(_handover);
    if (_upgrading) _upgrading->close();
    _connection.close();
}

std::unique_ptr<winsock::stream> tcpstream::starttls(std::string const& host)
{
    auto next = std::make_unique<sslstream>(_level);
    {
        std::lock_guard<std::mutex> hold(_handover);
        next->connection() = std::move(_connection);
        _upgrading = &next->connection();
    }
    // Runs before `next` is destroyed by a failure, and after a successful return.
    struct handed_over {
        tcpstream& from;
        ~handed_over()
        {
            std::lock_guard<std::mutex> hold(from._handover);
            from._upgrading = nullptr;
        }
    } done{*this};
    next->connection().settimeout();
    next->open(host);
    return next;
}

void sslstream::open(std::string const& host)
{
    _tls.handshake(host);
    if (_level == 0) return;
    if (!_tls.verify(host, checks(_level))) throw winsock::untrusted();
}

// Data decrypted before a close stays unread: after close nothing more is handed out.
std::size_t sslstream::read(char* buffer, std::size_t size)
{
    if (!_tls.connection.connected()) throw winsock::error(not_a_socket);
    return _tls.read(buffer, size);
}

std::size_t sslstream::write(char const* data, std::size_t length)
{
    if (!_tls.connection.connected()) throw winsock::error(not_a_socket);
    return _tls.write(data, length);
}

namespace {
// Names the stream being opened to its owner from before its connect until it is installed
// or given up, so that a stop reaches the name look-up, the TCP handshake and the TLS
// handshake alike, and one that came first makes them fail at once.
class announce {
public:
    announce(winsock::stream::owner& owner, winsock::stream& stream) : _owner(owner)
    {
        _owner.opening(&stream);
    }
    announce(announce const&) = delete;
    announce& operator=(announce const&) = delete;
    ~announce() { _owner.opening(nullptr); }

private:
    winsock::stream::owner& _owner;
};
} // namespace

void connect_plain(winsock::stream::owner& into, std::string const& host, std::string const& port,
                   int family, int level)
{
    auto stream = std::make_unique<tcpstream>(level);
    announce const opening(into, *stream);
    stream->connection().connect(host, port, family);
    stream->connection().settimeout();
    into.install(std::move(stream));
}

void connect_tls(winsock::stream::owner& into, std::string const& host, std::string const& port,
                 int family, int level)
{
    auto stream = std::make_unique<sslstream>(level);
    announce const opening(into, *stream);
    stream->connection().connect(host, port, family);
    stream->connection().settimeout();
    stream->open(host);
    into.install(std::move(stream));
}
