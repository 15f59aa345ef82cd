// The connect functions of the scheme table. Each resolves and connects to host:port (the
// port as text) by address family, sets the socket time-outs and installs the new stream in
// the back-end; connect_tls also runs the TLS handshake and checks the certificate by
// `level` (0 to 3). On failure the back-end keeps the stream it had.
//
// Declared here, where the scheme table needs them, and defined below this layer: by the
// mail streams in winsock/mailstream.cpp in the Windows build, and by the scripted servers
// of test_scripted_connect.cpp in the native one. The linker picks the side.
#pragma once

#include "mailbox/protocol/backend.h"

#include <string>

void connect_plain(mailbox::backend& backend, std::string const& host, std::string const& port,
                   int family, int level);
void connect_tls(mailbox::backend& backend, std::string const& host, std::string const& port,
                 int family, int level);
