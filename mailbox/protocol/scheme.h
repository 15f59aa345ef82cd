// The schemes of a mailbox URI: the protocol each speaks, whether TLS starts with the first
// byte, and the port when the URI names none. One table for the connection and the Server
// dialog, which lists the schemes in this order.
#pragma once

#include "winsock/stream.h"

#include <string_view>

struct scheme {
    enum class protocol { imap4, pop3 };

    char const* name;
    protocol speaks;
    // TLS from the first byte; the others start in the clear and may upgrade in-band.
    bool tls;
    unsigned port;

    // What the schemes open their connections with: `plain` for those that start in the
    // clear, `tls` for the others. The network's in the Windows build (winsock/mailstream.h),
    // none natively, where a fetch fails "not connected"; a test hands in scripted ones.
    // Every fetch thread reads them: change them only while no fetch runs.
    struct connectors {
        winsock::stream::connector plain = nullptr;
        winsock::stream::connector tls = nullptr;
    };
    static connectors transport;

    winsock::stream::connector connector() const { return tls ? transport.tls : transport.plain; }

    // The row of `name`, compared exactly; null when there is none.
    static scheme const* find(std::string_view name);
};

inline constexpr scheme schemes[] = {
    {"imap", scheme::protocol::imap4, false, 143},
    {"imap+ssl", scheme::protocol::imap4, true, 993},
    {"pop", scheme::protocol::pop3, false, 110},
    {"pop+ssl", scheme::protocol::pop3, true, 995},
};
