// A loopback TCP relay in front of a test server, so that a test can drop the connections it
// carries as a network failure would, or take the offer of TLS out of what the server says as
// an attacker on the path would. Windows tests only; Winsock must be started.
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class test_relay {
public:
    explicit test_relay(std::string const& target_port)
        : _target(static_cast<unsigned short>(std::stoi(target_port)))
    {
        _listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = loopback(0);
        int size = sizeof address;
        bind(_listener, reinterpret_cast<sockaddr*>(&address), size);
        listen(_listener, 16);
        getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &size);
        _port = ntohs(address.sin_port);
        _acceptor = std::thread([this] { serve(); });
    }
    test_relay(test_relay const&) = delete;
    test_relay& operator=(test_relay const&) = delete;
    ~test_relay()
    {
        _stopping = true;
        _acceptor.join();
        for (auto& t : _pumps) t.join();
        closesocket(_listener);
    }

    std::string port() const { return std::to_string(_port); }
    // Connections accepted so far.
    int accepted() const { return _accepted; }
    // Drops every connection open now; later ones are relayed again.
    void cut() { ++_generation; }
    // While on, the words STARTTLS (IMAP4) and STLS (POP3) are taken out of the server's
    // bytes. Each is taken out of one read as it came: Dovecot sends a capability list whole.
    void strip(bool on) { _strip = on; }
    // What the clients sent since the last call.
    std::string sent()
    {
        std::lock_guard<std::mutex> hold(_sent_lock);
        return std::exchange(_sent, {});
    }

private:
    static sockaddr_in loopback(unsigned short port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }
    // Whether `s` becomes readable within a short wait, so every loop notices a stop or a
    // cut soon without a blocking call that another thread would have to break.
    static bool readable(SOCKET s)
    {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval wait{0, 20000};
        return select(0, &set, nullptr, nullptr, &wait) > 0;
    }

    void serve()
    {
        while (!_stopping) {
            if (!readable(_listener)) continue;
            SOCKET client = accept(_listener, nullptr, nullptr);
            if (client == INVALID_SOCKET) continue;
            ++_accepted;
            SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            sockaddr_in address = loopback(_target);
            if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                closesocket(server);
                closesocket(client);
                continue;
            }
            _pumps.emplace_back([this, client, server, generation = _generation.load()] {
                pump(client, server, generation);
            });
        }
    }

    void pump(SOCKET a, SOCKET b, int generation)
    {
        char buffer[4096];
        for (bool open = true; open && !_stopping && _generation == generation;) {
            for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
                if (!readable(from)) continue;
                int n = recv(from, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    open = false;
                    break;
                }
                std::string data(buffer, n);
                if (from == a) {
                    std::lock_guard<std::mutex> hold(_sent_lock);
                    _sent += data;
                } else if (_strip) {
                    for (char const* word : {" STARTTLS", "STLS\r\n"})
                        for (auto at = data.find(word); at != std::string::npos;
                             at = data.find(word, at))
                            data.erase(at, std::char_traits<char>::length(word));
                }
                if (send(to, data.data(), static_cast<int>(data.size()), 0) !=
                    static_cast<int>(data.size()))
                    open = false;
                if (!open) break;
            }
        }
        closesocket(a);
        closesocket(b);
    }

    unsigned short _target;
    unsigned short _port = 0;
    SOCKET _listener = INVALID_SOCKET;
    std::atomic<bool> _stopping{false};
    std::atomic<int> _generation{0};
    std::atomic<int> _accepted{0};
    std::atomic<bool> _strip{false};
    std::mutex _sent_lock;
    std::string _sent;
    // Written by the acceptor only; joined after it ends.
    std::vector<std::thread> _pumps;
    std::thread _acceptor;
};
