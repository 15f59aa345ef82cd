#include "mailbox/oauth/tokens.h"

namespace {
// Renewed this long before the server would refuse it, so that a slow login still goes in.
constexpr std::int64_t margin = 60;
// Assumed when the server does not say: the shortest life the large providers give.
constexpr std::int64_t unknown_life = 300;
} // namespace

void oauth::tokens::take(token_response const& answer, std::int64_t now)
{
    _access = answer.access_token;
    auto const life = answer.expires_in >= 0 ? answer.expires_in : unknown_life;
    _expiry = life > INT64_MAX - now ? INT64_MAX : now + life;
}

std::string oauth::tokens::access(std::int64_t now, bool renew, refresher const& refresh,
                                  keeper const& keep)
{
    if (_dead || _refresh.empty()) throw expired();
    if (!renew && !_access.empty() && _expiry - now > margin) return _access;
    auto const answer = refresh(_refresh);
    if (!answer.error.empty()) {
        if (answer.error != "invalid_grant") throw refused(answer.error);
        _dead = true;
        _access.clear();
        throw expired();
    }
    if (!answer.refresh_token.empty() && answer.refresh_token != _refresh) {
        // Kept before use: after a crash the settings must hold the token the server now
        // expects, since the old one may be void already.
        keep(answer.refresh_token);
        _refresh = answer.refresh_token;
    }
    take(answer, now);
    return _access;
}

void oauth::tokens::signed_in(std::string refresh_token, token_response const& first,
                              std::int64_t now)
{
    _refresh = std::move(refresh_token);
    _dead = false;
    if (first.access_token.empty())
        _access.clear();
    else
        take(first, now);
}
