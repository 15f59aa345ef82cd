// A listener on 127.0.0.1 for the one request a browser brings back at the end of a
// sign-in (the loopback redirect of RFC 8252). It reads no more than a request head and
// answers each request with a short page; what a request means is the handler's affair.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class loopback_listener {
public:
    struct reply {
        bool done = false; // the wait ends with this request
        int status = 200;
        std::string page; // HTML, UTF-8
    };
    using handler = std::function<reply(std::string_view request_line)>;

    // Listens on a free port of 127.0.0.1; throws winsock::error.
    loopback_listener();
    loopback_listener(loopback_listener const&) = delete;
    loopback_listener& operator=(loopback_listener const&) = delete;
    ~loopback_listener();

    unsigned short port() const { return _port; }

    // Answers requests until the handler says done (true), `milliseconds` have passed or
    // stop() was called (false). A client that sends nothing for two seconds is dropped
    // without a word, so it cannot hold the wait.
    bool serve(handler const& handle, unsigned long milliseconds);

    // May come from another thread at any time while the object lives: serve returns.
    void stop() noexcept;

private:
    void open();
    void release() noexcept;

    unsigned long long _socket;
    void* _accept = nullptr; // event: a connection waits
    void* _stop = nullptr;   // manual-reset event set by stop()
    unsigned short _port = 0;
};
