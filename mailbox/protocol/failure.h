// What ended a fetch: its kind, fixed where it was thrown, and the message that came with
// it. The windows look the words a user reads up by the kind; the message is shown as it is
// where no reason text fits, and after a refused login it is the server's reply.
#pragma once

#include <string>

struct failure {
    enum class kind {
        // The server refused the user name or the password.
        refused,
        // The server's certificate failed the check of the mailbox's verification level.
        certificate,
        // No connection: the name did not resolve, or nothing accepted at the address.
        unreachable,
        // The connection stayed quiet for a whole receive time-out.
        no_answer,
        // The server closed or reset the connection, or said goodbye.
        closed,
        // The URI names no scheme of the mailbox protocols.
        scheme,
        // The TLS provider gave up on the handshake.
        handshake,
        // The server was upgraded to TLS before and no longer is.
        tls_gone,
        // One response outgrew the most a server can make us hold.
        too_long,
        // An OAuth 2.0 mailbox's server announces neither XOAUTH2 nor OAUTHBEARER.
        no_oauth,
        // The authorization server refused the refresh token: the user must sign in again.
        expired,
        // An OAuth 2.0 mailbox whose server, endpoints or client id are unknown.
        no_client,
        // The server's words broke the protocol.
        protocol,
        // Anything else: a command the server refused, a missing capability, a local error.
        other,
    };

    kind what = kind::other;
    // The exception's message; empty when it carried none.
    std::string detail;

    // Inside a catch block: the failure the exception being handled carries.
    static failure caught();

    bool operator==(failure const&) const = default;
};
