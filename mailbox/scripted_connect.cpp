// The connect functions of the native build: there is no network layer here, so each
// connect plays the next scripted server the test queued.
#include "mailbox/connect.h"
#include "mailbox/scripted_stream.h"

#include "winsock/winsock.h"

namespace {
// WSAECONNREFUSED.
constexpr int refused = 10061;

void connect(bool tls, mailbox::backend& backend, std::string const& host, std::string const& port,
             int family, int level)
{
    scripted_stream::connections.push_back({tls, host, port, family, level});
    if (scripted_stream::servers.empty()) throw winsock::error(refused);
    auto s = std::move(scripted_stream::servers.front());
    scripted_stream::servers.pop_front();
    backend.install(std::make_unique<scripted_stream>(std::move(s), tls));
}
} // namespace

void connect_plain(mailbox::backend& backend, std::string const& host, std::string const& port,
                   int family, int level)
{
    connect(false, backend, host, port, family, level);
}

void connect_tls(mailbox::backend& backend, std::string const& host, std::string const& port,
                 int family, int level)
{
    connect(true, backend, host, port, family, level);
}
