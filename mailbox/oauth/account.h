// Where and as whom one mailbox signs in: the provider's endpoints and scope, overridden
// by the mailbox's own keys, and the client id and secret from the first place that
// names one (the mailbox, the preferences for that provider, or the build).
#pragma once

#include "mailbox/oauth/provider.h"
#include "mailbox/oauth/token_endpoint.h"

#include <string>

namespace oauth {
// The mailbox's "oauth-" keys as written.
struct overrides {
    std::string authorize, token, scope, client, secret;
};

// The "(preferences)" keys oauth-client-NAME and oauth-secret-NAME of the provider.
struct preferred {
    std::string client, secret;
};

struct account {
    endpoints where;
    client who;

    // Each endpoint and the scope are known, and so is the client id.
    bool complete() const;
};

account account_for(std::string const& host, bool pop, overrides const& own,
                    preferred const& prefs);

// The client id and secret compiled in for a provider; empty in a build that names none.
client built_in_client(provider which);
} // namespace oauth
