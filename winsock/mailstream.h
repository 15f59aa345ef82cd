// The network's streams: plain TCP (tcpstream), TLS from the first byte (sslstream), and the
// in-band upgrade from the first to the second, with the two connectors that open them.
//
// Threads: a stream belongs to the thread that reads it. close() alone may come from
// another thread (a fetch being cancelled); it ends a connect or a read blocked in the
// reading thread, also while an upgrade's handshake runs on the connection being handed
// over.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "winsock/stream.h"
#include "winsock/tlsclient.h"
#include "winsock/winsock.h"

class tcpstream : public winsock::stream {
public:
    // `level` is only kept for the TLS stream of an upgrade.
    explicit tcpstream(int level) : _level(level) {}

    void close() override;
    std::size_t read(char* buffer, std::size_t size) override
    {
        return _connection.recv(buffer, size);
    }
    std::size_t write(char const* data, std::size_t length) override
    {
        return _connection.send(data, length);
    }
    bool tls() const override { return false; }
    std::string local() const override { return _connection.local(); }
    // Hands the connection to a new sslstream, which handshakes and checks the certificate
    // for `host`. On failure the connection is gone with it.
    std::unique_ptr<stream> starttls(std::string const& host) override;

    winsock& connection() { return _connection; }

private:
    winsock _connection;
    int _level;
    // The connection while an upgrade handshakes on it, so that close() still reaches it.
    std::mutex _handover;
    winsock* _upgrading = nullptr;
};

class sslstream : public winsock::stream {
public:
    class tls : public winsock::tlsclient {
    public:
        tls() = default;
        // The closing alert goes out while the connection is still open.
        ~tls() override
        {
            shutdown();
            connection.close();
        }
        winsock connection;

    protected:
        bool connected() const override { return connection.connected(); }
        std::size_t recv(char* buffer, std::size_t size) override
        {
            return connection.recv(buffer, size);
        }
        std::size_t send(char const* data, std::size_t length) override
        {
            return connection.send(data, length);
        }
    };

    // Acquires the TLS credentials; the connection starts closed.
    explicit sslstream(int level) : _level(level) {}

    // Handshakes and checks the certificate for `host` by the verification level; a failed
    // check throws winsock::untrusted.
    void open(std::string const& host);

    // Closes the connection without a closing alert.
    void close() override { _tls.connection.close(); }
    std::size_t read(char* buffer, std::size_t size) override;
    std::size_t write(char const* data, std::size_t length) override;
    bool tls() const override { return true; }
    std::string local() const override { return _tls.connection.local(); }
    std::unique_ptr<stream> starttls(std::string const&) override { return nullptr; }

    winsock& connection() { return _tls.connection; }

private:
    // The member function tls() hides the class name here.
    class tls _tls;
    int _level;
};

// The connectors of the network (winsock::stream::connector).
void connect_plain(winsock::stream::owner& into, std::string const& host, std::string const& port,
                   int family, int level);
void connect_tls(winsock::stream::owner& into, std::string const& host, std::string const& port,
                 int family, int level);
