// The POP3 back-end: USER/PASS login with STLS, the UIDL listing and TOP for the headers of
// messages not seen before. POP3 keeps no read flags, so a message counts as read only when
// its own Status field says so. A server that lists PIPELINING gets USER and PASS in one
// write and the TOP commands in a few large ones, QUIT behind the last.
#pragma once

#include "mailbox/protocol/backend.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class pop3 : public mailbox::backend {
public:
    // Key: the line up to its first space; value: the rest after that space and any more.
    using entry = std::pair<std::string, std::string>;

    // Most bytes of commands written ahead of their answers to a pipelining server. Far below
    // what the socket buffers on both sides hold, so a write never waits for a server that
    // is itself stuck writing answers we have not read yet, however large the maildrop.
    static constexpr std::size_t pipeline_window = 8192;

    bool login(uri::parts const& uri, std::string const& password) override;
    void logout() override;
    int fetch(mailbox& box, uri::parts const& uri) override;

    // Reads one status line: whether it is "+OK". With `must`, a negative one throws with
    // the whole line as the message.
    bool status(bool must);
    // The answer to USER or PASS: anything but +OK is the server refusing the login.
    void accepted();
    // A multi-line response up to its "." line, dot-unstuffed, upper-cased with `upper`.
    // Throws "response too long" once the entries would hold more than response_limit.
    std::vector<entry> list(bool upper);
    // The login of an OAuth 2.0 mailbox: AUTH XOAUTH2, else OAUTHBEARER, as CAPA's SASL
    // line offers them.
    void authenticate(uri::parts const& uri, std::vector<entry> const& caps);
    // The header lines of a TOP response, each ending in CR LF; the body is read and dropped.
    // Throws "response too long" once the response passes response_limit.
    std::string header();

private:
    // CAPA, then STLS and CAPA again when the server offers it on a plain connection. The
    // capabilities of the connection as it is now; empty when the server refused CAPA.
    std::vector<entry> capabilities(std::string const& host);

    bool _pipelining = false;
    // QUIT went out behind the last TOP; logout only reads its answer.
    bool _quit_sent = false;
};
