// The protocol-independent half of a mail back-end: the stream it owns, its receive buffer,
// CRLF line reading and writing, and the operations every protocol implements.
//
// Ownership and threads: a back-end is created by mailbox::fetch for one connection and used
// only by that fetch's thread. It owns exactly one stream at a time; install() replaces it and
// destroys the previous one. The one call allowed from another thread is cancel(), made under
// the mailbox's lock while mailbox::current points here: it closes the current stream, so a
// read blocked in the fetch thread fails and the fetch ends. A stream installed after a
// cancel (an in-band TLS upgrade racing it) is closed at once, and so is one that a
// connector announced as being opened.
#pragma once

#include "mailbox/oauth/sasl.h"
#include "mailbox/protocol/failure.h"
#include "mailbox/protocol/mailbox.h"
#include "winsock/stream.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A failure of the connection, the protocol or the server's answers, of the kind it was
// thrown as.
class mailbox::error : public std::exception {
public:
    error(failure::kind k, std::string message) : _kind(k), _message(std::move(message)) {}
    char const* what() const noexcept override { return _message.c_str(); }
    failure::kind kind() const { return _kind; }

private:
    failure::kind _kind;
    std::string _message;
};

// The connection stayed quiet for a whole receive time-out between two lines.
class mailbox::silent : public mailbox::error {
public:
    silent() : error(failure::kind::no_answer, "silent") {}
};

// The server refused the user name or the password: its negative answer to the login
// command (IMAP4 LOGIN, POP3 USER or PASS), as it came, e.g. "NO [AUTHENTICATIONFAILED]
// Authentication failed." or "-ERR [AUTH] Authentication failed.".
class mailbox::refused : public mailbox::error {
public:
    explicit refused(std::string const& reply) : error(failure::kind::refused, reply) {}
};

class mailbox::backend : public winsock::stream::owner {
public:
    // The most a server can make us hold for one response: a line, an IMAP4 literal with the
    // response it is joined into, a POP3 multi-line answer. A UID SEARCH answer for two
    // million unseen messages fits.
    static constexpr std::size_t response_limit = 16u << 20;

    // The byte stream to the server (plain TCP or TLS).
    using _stream = winsock::stream;

    backend() = default;
    backend(backend const&) = delete;
    backend& operator=(backend const&) = delete;
    virtual ~backend();

    // Greets the server, reads its capabilities, upgrades to TLS in-band when offered and
    // logs in. Returns whether the server can push changes (IMAP4 IDLE).
    virtual bool login(uri::parts const& uri, std::string const& password) = 0;
    virtual void logout() = 0;
    // Waits for the server to report a change, fetches again and returns the number of new
    // messages.
    virtual int idle(mailbox& box);
    // Selects the mailbox, lists its unseen messages, swaps the new list into `box` under its
    // lock and returns the number of new messages.
    virtual int fetch(mailbox& box, uri::parts const& uri) = 0;

    // Installs `next` as the stream and destroys the previous one.
    void install(std::unique_ptr<_stream> next) override
    {
        std::lock_guard<std::mutex> hold(_guard);
        if (_cancelled && next) next->close();
        _opening = nullptr;
        _current.swap(next);
    }
    // Names the stream a connector is still opening (null when it is done), so that a
    // cancel reaches a handshake too; the back-end keeps its stream until install().
    void opening(_stream* pending) override
    {
        std::lock_guard<std::mutex> hold(_guard);
        if (_cancelled && pending) pending->close();
        _opening = pending;
    }
    // From any thread: closes the current stream and the one being opened.
    void cancel()
    {
        std::lock_guard<std::mutex> hold(_guard);
        _cancelled = true;
        if (_current) _current->close();
        if (_opening) _opening->close();
    }
    // The stream, or null before a connector installed one. Fetch thread only.
    _stream* stream() const { return _current.get(); }

    // Set before login when the mailbox's server was upgraded to TLS before: login then
    // refuses to send credentials over a connection still in the clear.
    bool require_tls = false;
    // Set before login for an OAuth 2.0 mailbox: login then authenticates with the access
    // token this gives (a fresh one when asked to renew) and never sends a password.
    std::function<std::string(bool renew)> bearer;

    // The next line without its CR LF. Only CR LF ends a line; a bare LF stays inside it.
    // Throws mailbox::error "response too long" past response_limit.
    std::string readline();
    // Sends the queued lines, then text and CR LF, whole.
    void writeline(std::string const& text);
    // Adds text and CR LF to what goes out with the next write: at the next writeline, flush
    // or readline, so commands queued together reach the server in one write.
    // A line holding CR, LF or NUL is refused before anything is sent.
    void queue(std::string const& text);
    void flush();

    // What comes after the first fetch, set by mailbox::fetch after the login, so that a
    // back-end can send it in the write of its last command. Unknown sends nothing ahead.
    enum class follow { unknown, logout, idle };
    follow follows = follow::unknown;

protected:
    // Received bytes not consumed yet; the IMAP4 literal reader takes from its front.
    std::string buffer;
    // One read of at most `size` bytes, after sending what is queued; throws mailbox::error
    // when the server has closed.
    std::size_t read_some(char* data, std::size_t size);
    // Called by login right before the credentials go out: throws when TLS is required and
    // the connection is still in the clear (the offer was missing or the capabilities were
    // refused).
    void check_tls() const;
    // For a bearer login: throws unless the connection is encrypted or goes to this machine,
    // the only places a token may travel.
    void check_bearer_transport() const;
    // The initial response of mechanism `m` for `user` with the access token, a renewed
    // one when `renew`; a user or token that would change the message fails the login as
    // a protocol error.
    std::string bearer_message(oauth::mechanism m, std::string const& user, bool renew) const;
    // A value with CR, LF or NUL would end a protocol line early and smuggle in a command of
    // its own: refuse it before anything is sent. `what` names the value, never showing it.
    static void refuse_breaks(std::string const& value, char const* what);
    // The mails of a list by uid, the first of equal uids winning as with mailbox::find. One
    // find per listed message would make a scan of a long unseen list quadratic.
    static std::unordered_map<std::string_view, mail const*> by_uid(std::vector<mail> const& mails);

private:
    // Queued lines not yet written.
    std::string _out;
    std::unique_ptr<_stream> _current;
    _stream* _opening = nullptr;
    // Guards _current, _opening and _cancelled against cancel() from another thread.
    std::mutex _guard;
    bool _cancelled = false;
};
