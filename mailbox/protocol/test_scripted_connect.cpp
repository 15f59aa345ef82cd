// The scripted connectors: each connect plays the next scripted server the test queued.
#include "mailbox/protocol/test_scripted_stream.h"

#include "winsock/winsock.h"

#include <mutex>

namespace {
// WSAECONNREFUSED.
constexpr int refused = 10061;

// Held while a connect is recorded and its script picked, so the order of the records matches the
// order in which scripts leave the queue.
std::mutex connecting;

// Records the attempt before picking, so refused connects are listed too: three connects against
// two queued scripts leave three records, and the third gets null. While serve is set the queue is
// not touched. serve runs under the lock, so it must not connect itself.
std::shared_ptr<scripted_stream::script> next(scripted_stream::connection const& c)
{
    std::lock_guard<std::mutex> hold(connecting);
    scripted_stream::connections.push_back(c);
    if (scripted_stream::serve) return scripted_stream::serve(c);
    if (scripted_stream::servers.empty()) return nullptr;
    auto s = std::move(scripted_stream::servers.front());
    scripted_stream::servers.pop_front();
    return s;
}

void connect(bool tls, winsock::stream::owner& into, std::string const& host,
             std::string const& port, int family, int level)
{
    auto s = next({tls, host, port, family, level});
    if (!s) throw winsock::error(refused);
    into.install(std::make_unique<scripted_stream>(std::move(s), tls));
}

void connect_plain(winsock::stream::owner& into, std::string const& host, std::string const& port,
                   int family, int level)
{
    connect(false, into, host, port, family, level);
}

void connect_tls(winsock::stream::owner& into, std::string const& host, std::string const& port,
                 int family, int level)
{
    connect(true, into, host, port, family, level);
}
} // namespace

scripted_stream::connecting::connecting() : _previous(scheme::transport)
{
    scheme::transport = {connect_plain, connect_tls};
}

scripted_stream::connecting::~connecting()
{
    scheme::transport = _previous;
}
