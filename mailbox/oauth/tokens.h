// The tokens of one mailbox: the refresh token from the settings and the access token
// with its expiry, which live in memory only. The access token is renewed when less than a
// minute of it is left, or when a server refused it.
//
// Threads: used by the mailbox's fetch thread only; signed_in() comes while no fetch runs.
#pragma once

#include "mailbox/oauth/token_response.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace oauth {
// The authorization server refused the refresh token (invalid_grant: revoked, or unused too
// long). Nothing more is asked of it until the user signs in again.
class expired : public std::runtime_error {
public:
    expired() : std::runtime_error("sign-in expired") {}
};

// The token endpoint refused for another reason ("invalid_client", ...): its error code.
class refused : public std::runtime_error {
public:
    explicit refused(std::string const& error) : std::runtime_error("token refused: " + error) {}
};

class tokens {
public:
    // Asks the token endpoint for a new access token with the refresh token; throws for
    // the network or a broken answer.
    using refresher = std::function<token_response(std::string const& refresh_token)>;
    // Keeps a refresh token the server rotated, before it is used.
    using keeper = std::function<void(std::string const& refresh_token)>;

    explicit tokens(std::string refresh_token) : _refresh(std::move(refresh_token)) {}

    // An access token that has more than a minute left at `now` (seconds), refreshed when
    // needed or when `renew` says the server refused the one held. Throws expired once the
    // refresh token is dead, also without asking again.
    std::string access(std::int64_t now, bool renew, refresher const& refresh, keeper const& keep);

    // The held access token expired by `now`: a server that closes the connection then did
    // so for the token, not for a fault.
    bool stale(std::int64_t now) const { return !_access.empty() && now >= _expiry; }
    bool dead() const { return _dead; }
    bool signed_out() const { return _refresh.empty(); }

    // A new sign-in: its refresh token, and the access token it came with.
    void signed_in(std::string refresh_token, token_response const& first, std::int64_t now);

private:
    void take(token_response const& answer, std::int64_t now);

    std::string _refresh;
    std::string _access;
    std::int64_t _expiry = 0;
    bool _dead = false;
};
} // namespace oauth
