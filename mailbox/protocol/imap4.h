// The IMAP4 back-end: greeting, capabilities, STARTTLS, LOGIN, EXAMINE, the scan of the unseen
// messages and the IDLE wait, over a small response reader that understands only the
// structure this needs (capability lists, response codes, SEARCH results, one FETCH item).
//
// A check costs a few round trips whatever the number of messages: commands that do not
// depend on each other's answers go out in one write (EXAMINE with SEARCH; every UID FETCH
// with the LOGOUT or IDLE behind it; DONE with the next SEARCH), and their answers are read in
// order; only LOGIN goes out alone. Server data written back into a command is checked first:
// UIDs are decimal numbers or the fetch fails.
#pragma once

#include "mailbox/protocol/backend.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class imap4 : public mailbox::backend {
public:
    // Takes tokens from a response text. Everything but quoted strings and literals comes
    // out upper-cased, so comparisons with fixed words use upper case.
    class cursor {
    public:
        explicit cursor(std::string text) : _text(std::move(text)) {}
        // The next token; with `unwrap` a parenthesised list or bracketed section yields its
        // inner text. Throws mailbox::error "invalid token: " and the text when a compound
        // item is not closed.
        std::string next(bool unwrap = false);
        bool done() const { return _position >= _text.size(); }
        std::size_t position() const { return _position; }
        // The text from the position to the end, unchanged.
        std::string rest() const { return _text.substr(std::min(_position, _text.size())); }

    private:
        std::string _text;
        std::size_t _position = 0;
    };

    struct response {
        std::string tag;
        std::string keyword;
        std::string text;
    };

    imap4();

    bool login(uri::parts const& uri, std::string const& password) override;
    void logout() override;
    int idle(mailbox& box) override;
    int fetch(mailbox& box, uri::parts const& uri) override;

protected:
    // Seconds on a steady clock, for the IDLE time limit.
    virtual std::int64_t now() const;

private:
    // Tests and fuzz targets reach the internals through this peer.
    friend struct imap4_test_peer;

    // The next command tag: three letters "A" to "P" and a digit, from the counter.
    std::string tag();
    // One response line with the literals it announces joined in.
    std::string receive();
    // One response split into tag, keyword and text. An untagged BYE throws "bye" unless
    // `accept_bye`.
    response parse(bool accept_bye);
    // Sends `command` with a new tag and reads responses up to its completion; returns the
    // data of the last untagged response or OK response code named `want`.
    std::string execute(std::string const& command, std::string const& want);
    // Reads responses, handing each to `seen`, up to the completion of the command tagged
    // `tag`, which it returns whatever its status. Another completion, or a continuation
    // request, throws "unexpected tagged response".
    response await(std::string const& tag, std::function<void(response const&)> const& seen,
                   bool accept_bye = false);
    // Lists the unseen messages, fetching the headers of those not yet known, and swaps the
    // list into the mailbox. Returns the number of new ones.
    int scan(mailbox& box);
    // One IDLE exchange, ended by a change, the 28-minute limit or a completion.
    void wait();
    // The login of an OAuth 2.0 mailbox: AUTHENTICATE XOAUTH2, else OAUTHBEARER, with the
    // message on the command line when the server takes SASL-IR. Returns `idle`, or what
    // the capabilities the server sends with its OK say.
    bool authenticate(uri::parts const& uri, std::string const& caps, bool idle);

    // The data of an OK (or PREAUTH) response's code `want`: "[UIDVALIDITY 7] x" gives "7".
    static bool code(response const& r, std::string const& want, std::string& out);
    // A UID, UIDVALIDITY or message number as IMAP4 writes it: 1 to 4294967295 in decimal
    // digits without a leading zero. Anything else is refused before it can reach a command.
    static bool number(std::string const& text, std::uint32_t& value);
    // Sorted, distinct UIDs as UID sets with ranges ("4:9,12"), each at most `most` bytes.
    static std::vector<std::string> sets(std::vector<std::uint32_t> const& uids, std::size_t most);

    // The most bytes of UIDs one UID FETCH carries: commands stay well below the line
    // lengths servers accept (8000 to 64000 bytes).
    static constexpr std::size_t set_bytes = 8000;
    // The most bytes of commands sent ahead of their answers. A server may stop reading
    // while it writes its answers; this much still fits in the socket buffers, so our writes
    // never wait for a server that waits for us.
    static constexpr std::size_t ahead_bytes = 32768;

    // " " and the value as an atom, or as a quoted string when it needs quoting.
    static std::string astring(std::string const& value);
    // The server-side mailbox name of a path in the ANSI code page (modified UTF-7).
    static std::string mailboxname(std::string const& path);

    // Tag counter; starts from the clock and the object's address so tags differ between
    // connections.
    std::uint32_t _counter;

    // Fetches the headers of `uids` (sorted, distinct) in pipelined UID FETCH commands, the
    // command that follows the fetch (IDLE or LOGOUT) in the write of the last one.
    std::unordered_map<std::uint32_t, mail> headers(std::vector<std::uint32_t> const& uids);
    // Notes a change announced outside IDLE, so the next IDLE ends at once.
    void note(response const& r);
    // Queues "UID SEARCH UNSEEN" under a new tag, kept in _search for its answer.
    void search();

    // Tags of commands sent ahead of their answers; empty when none is in flight.
    std::string _search, _idle, _logout;
    // From the answer to EXAMINE; 0 when the server named none.
    std::uint32_t _uidvalidity = 0;
    // The server announced a change after the last SEARCH was answered.
    bool _changed = false;
};
