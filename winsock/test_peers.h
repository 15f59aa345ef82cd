// The TLS peers that scripts/tls_peer.py runs for the tests (a ctest fixture starts them):
// their ports, and a TLS client over a plain socket to talk to them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "winsock/mailstream.h"
#include "winsock/tlsclient.h"
#include "winsock/winsock.h"

namespace test_peers {
// Port of the peer `name` ("server", "other", "expired", "self", "scripted").
inline std::string port(std::string const& name)
{
    static std::map<std::string, std::string> const ports = [] {
        std::map<std::string, std::string> found;
        char const* dir = std::getenv("NURVO_TLS_PEERS");
        if (!dir) return found;
        std::string path = std::string("Z:") + dir + "/peers";
        for (char& c : path)
            if (c == '/') c = '\\';
        std::ifstream in(path);
        std::string key, value;
        while (in >> key >> value) found[key] = value;
        return found;
    }();
    auto const it = ports.find(name);
    if (it == ports.end()) ADD_FAILURE() << "no TLS peer " << name << " (NURVO_TLS_PEERS)";
    return it == ports.end() ? "0" : it->second;
}

// A TLS connection over a socket of its own: the one the mail streams use.
using socket_tls = class sslstream::tls;

// Connects to the scripted peer and names the scenario it is to play, in plain text.
inline void start_scenario(winsock& connection, std::string const& scenario)
{
    connection.connect("127.0.0.1", port("scripted"), winsock::ipv4);
    connection.settimeout();
    std::string const line = scenario + "\n";
    for (std::size_t sent = 0; sent < line.size();)
        sent += connection.send(line.data() + sent, line.size() - sent);
}
} // namespace test_peers
