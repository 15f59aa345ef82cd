// An in-memory server for back-end tests: each read plays the next step of a script exactly
// as cut there, and everything written is recorded. The script is shared between the test
// and the streams made over it, so an in-band TLS upgrade keeps talking to the same script.
#pragma once

#include "mailbox/protocol/backend.h"
#include "mailbox/protocol/scheme.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class scripted_stream : public winsock::stream {
public:
    struct script {
        // The bytes of one read; longer than the reader's buffer, the rest stays for the next.
        script& say(std::string bytes);
        // Like say, for a tagged protocol: a line that begins with "$ " gets, in place of the
        // "$", the tag of the oldest command written that no "$" line has answered yet (the
        // first word of a line written that has a space), as a server answers pipelined
        // commands in order; when every command is answered, the last one's tag.
        script& answer(std::string bytes);
        // `count` bytes of `byte` over as many reads as they take, without holding them.
        script& flood(std::size_t count, char byte = 'x');
        // One read that ends in the receive time-out.
        script& timeout();
        // One read that blocks until the stream is closed, as a quiet server does.
        script& hold();

        // Whether a read is blocked in a hold step, so a test can cancel it.
        bool holding();
        std::string written();
        // What was written, cut where the client read in between: the write bursts a relay
        // would see, one round trip each.
        std::vector<std::string> bursts();

        // Most bytes one write accepts.
        std::size_t accept = 65536;
        // Hosts given to starttls, in order.
        std::vector<std::string> upgrades;
        int reads = 0;
        bool closed = false;

    private:
        friend class scripted_stream;
        enum class kind { data, answer, timeout, hold, flood };
        struct step {
            kind what;
            std::string bytes;
            std::size_t count = 0;
        };
        std::mutex _lock;
        std::condition_variable _changed;
        std::deque<step> _steps;
        std::string _written;
        std::vector<std::string> _bursts;
        bool _read_since_write = true;
        // "$" lines played so far.
        std::size_t _answered = 0;
        bool _holding = false;
    };

    // A plain stream unless `tls`.
    explicit scripted_stream(std::shared_ptr<script> s, bool tls = false)
        : _script(std::move(s)), _tls(tls)
    {
    }

    void close() override;
    // When the script is used up the server has closed: 0.
    std::size_t read(char* buffer, std::size_t size) override;
    std::size_t write(char const* data, std::size_t length) override;
    bool tls() const override { return _tls; }
    std::unique_ptr<stream> starttls(std::string const& host) override;

    // While one lives, the schemes connect to the scripted servers below, and the
    // connectors they had come back after it.
    class connecting {
    public:
        connecting();
        ~connecting();
        connecting(connecting const&) = delete;
        connecting& operator=(connecting const&) = delete;

    private:
        scheme::connectors _previous;
    };

    // Connections made through the scripted connectors, in order.
    struct connection {
        bool tls;
        std::string host, port;
        int family, level;
    };
    static std::vector<connection> connections;
    // The scripts the next connects play, in order; a connect with none left is refused.
    static std::deque<std::shared_ptr<script>> servers;
    // When set, picks the script of each connect instead (none: refused), so that fetch
    // threads connecting at once each meet the server of their own mailbox. Connects made
    // on several threads record and pick under one lock.
    static std::function<std::shared_ptr<script>(connection const&)> serve;

private:
    std::shared_ptr<script> _script;
    bool _tls;
};

namespace scripted {
// The message of the mailbox::error that `run` throws, or "(no error)".
std::string message(auto&& run)
{
    try {
        run();
    } catch (mailbox::error const& e) {
        return e.what();
    }
    return "(no error)";
}

// A mailbox for back-end tests: nothing listens to its progress.
struct box : mailbox {
    void progress(bool) override {}
};
} // namespace scripted
