// A byte stream to a server (plain TCP or TLS), the interface the mail back-ends read and
// write through, and the connectors that open one.
//
// Ownership and threads: a stream belongs to the one thread that reads and writes it. close()
// alone may come from another thread, to abort a read blocked in the owner's thread; after
// it every read and write fails. A connector hands the stream it opens to an owner: it names
// it through opening() while the connect and any handshake run, so that the owner can close
// it from another thread, and gives it up with install() once it is open.
#pragma once

#include "winsock/winsock.h"

#include <cstddef>
#include <memory>
#include <string>

class winsock::stream {
public:
    class owner;
    // Resolves and connects to host:port (the port as text) by address family, sets the
    // socket time-outs and installs the new stream in `into`; a TLS connector also runs the
    // handshake and checks the certificate by `level` (0 to 3). On failure `into` keeps the
    // stream it had.
    using connector = void (*)(owner& into, std::string const& host, std::string const& port,
                               int family, int level);

    stream() = default;
    stream(stream const&) = delete;
    stream& operator=(stream const&) = delete;
    // Closes the connection.
    virtual ~stream() = default;
    // Closes the connection; may come from another thread to abort a blocked read, after
    // which every read and write fails. Destruction stays safe.
    virtual void close() = 0;
    // Waits for data and returns at least one byte, or 0 when the peer has closed.
    // Throws winsock::timedout after the receive time-out, winsock::error on failure.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // The number of bytes accepted, possibly fewer than `length`.
    virtual std::size_t write(char const* data, std::size_t length) = 0;
    virtual bool tls() const = 0;
    // The local address of the connection as numeric text; empty when unknown.
    virtual std::string local() const { return {}; }
    // After the server accepted the upgrade command: a new encrypted stream that takes over
    // the connection (the caller installs it), or null when this one is already encrypted.
    virtual std::unique_ptr<stream> starttls(std::string const& host) = 0;
};

class winsock::stream::owner {
public:
    // Names the stream a connector is still opening (null when it is done); the owner
    // keeps its stream until install().
    virtual void opening(stream* pending) = 0;
    // Takes `next` as the stream and destroys the previous one.
    virtual void install(std::unique_ptr<stream> next) = 0;

protected:
    owner() = default;
    ~owner() = default;
};
