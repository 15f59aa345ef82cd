// One configured mailbox as the retrieval code sees it: where to connect, and what the last
// fetch found. The engine derives its model::mbox from it and runs fetch on a thread of its
// own; everything else reads the results under `lock`.
#pragma once

#include "mailbox/decoding/mail.h"
#include "mailbox/protocol/failure.h"
#include "text/uri.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class mailbox {
public:
    class error;
    class silent;
    class refused;
    class backend;

    mailbox() = default;
    mailbox(mailbox const&) = delete;
    mailbox& operator=(mailbox const&) = delete;
    virtual ~mailbox() = default;

    // The engine's list of mailboxes; not owned here.
    mailbox* next = nullptr;
    std::string name;
    // Percent-decoded parts of the mailbox URI; the path has no leading "/".
    uri::parts uri;
    std::string password;
    // Address family for the resolver (winsock::unspecified, ipv4 or ipv6).
    int family = 0;
    // Certificate verification level 0 to 3.
    int verify = 3;
    // A plain connection to this mailbox's server was upgraded to TLS in-band once (the
    // engine keeps that in the settings). From then on a connection that stays in the clear
    // sends no credentials: someone on the path may have stripped the server's offer.
    std::atomic<bool> tls{false};
    // An OAuth 2.0 mailbox's access token, a fresh one when `renew` (the server refused the
    // last); throws a mailbox::error of its own kind or a transport failure. Empty for a
    // password login, which is then the only login there is. Set by the engine before the
    // first fetch and called on the fetch thread.
    std::function<std::string(bool renew)> bearer;
    // Whether the access token last given has run out by now: a server that closes the
    // connection then did so for the token (Microsoft ends IDLE so), and fetch reconnects
    // with a fresh one instead of failing.
    std::function<bool()> bearer_stale;

    // Guards mails, failure, cache and current.
    std::mutex lock;
    // Unseen messages of the last successful fetch: the known ones first, then the new ones,
    // each in the server's order. Replaced whole by the fetch thread under the lock.
    std::vector<mail> mails;
    // The IMAP4 UIDVALIDITY the uids of `mails` belong to, 0 when the server named none.
    // Replaced together with the list.
    std::uint32_t uidvalidity = 0;
    // New messages found by the last fetch; -1 while unknown or after a failure. Written by
    // the fetch thread only, read by the engine from other threads.
    std::atomic<int> recent{-1};
    // What ended the last fetch that failed: its kind and the message of its exception
    // ("winsock error #10061", "invalid host", a refused login's "NO ..."); nothing after a
    // success. Written by the fetch thread under the lock.
    ::failure failure;
    // POP3 unique ids that are not to be fetched again.
    std::vector<std::string> cache;
    // The back-end of the running fetch, set from just after the connection is up until just
    // before the back-end is destroyed. Another thread cancels the fetch under the lock with
    // current->cancel().
    backend* current = nullptr;

    // One connection from connect to logout, or to an endless IDLE wait when `idle` is set and
    // the server can push changes; leaves only by an exception in that case. Throws whatever
    // ended the connection; recent tells the outcome.
    void fetch(bool idle);

    // The first mail of `mails` whose uid equals `uid` byte for byte, or null. Takes no lock:
    // only the fetch thread replaces the list, and it is the caller.
    mail const* find(std::string const& uid) const
    {
        for (mail const& m : mails)
            if (m.uid == uid) return &m;
        return nullptr;
    }

    // Called by fetch with false once connected (before the login) and with true before each
    // IDLE wait, where the implementation publishes the results so far. May throw to stop
    // the fetch.
    virtual void progress(bool idle) = 0;

private:
    // One connection; sets `logged_in` once the login went through.
    void session(bool idle, bool& logged_in);
};
