#include "mailbox/oauth/account.h"

// A distributor who registered the program with a provider builds with these defined
// (cmake -DNURVO_OAUTH_CLIENT_MICROSOFT=...); the repository names no client.
#ifndef NURVO_OAUTH_CLIENT_MICROSOFT
#define NURVO_OAUTH_CLIENT_MICROSOFT ""
#endif
#ifndef NURVO_OAUTH_CLIENT_GOOGLE
#define NURVO_OAUTH_CLIENT_GOOGLE ""
#endif
#ifndef NURVO_OAUTH_SECRET_GOOGLE
#define NURVO_OAUTH_SECRET_GOOGLE ""
#endif

namespace {
std::string first(std::string const& a, std::string const& b)
{
    return a.empty() ? b : a;
}
} // namespace

bool oauth::account::complete() const
{
    return !where.authorize.empty() && !where.token.empty() && !where.scope.empty() &&
           !who.id.empty();
}

oauth::client oauth::built_in_client(provider which)
{
    switch (which) {
    case provider::microsoft:
        return {NURVO_OAUTH_CLIENT_MICROSOFT, ""};
    case provider::google:
        return {NURVO_OAUTH_CLIENT_GOOGLE, NURVO_OAUTH_SECRET_GOOGLE};
    case provider::none:
        break;
    }
    return {};
}

oauth::account oauth::account_for(std::string const& host, bool pop, overrides const& own,
                                  preferred const& prefs)
{
    auto const known = provider_of(host);
    auto const defaults = endpoints_of(known, pop);
    account found;
    found.where = {first(own.authorize, defaults.authorize), first(own.token, defaults.token),
                   first(own.scope, defaults.scope)};
    // The secret goes with the id it was issued for: a mailbox's own id takes only its own
    // secret.
    if (!own.client.empty()) {
        found.who = {own.client, own.secret};
    } else if (!prefs.client.empty()) {
        found.who = {prefs.client, prefs.secret};
    } else {
        found.who = built_in_client(known);
    }
    return found;
}
