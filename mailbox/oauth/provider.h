// Where a mailbox signs in: the authorization and token endpoints and the scope. The large
// providers are known by their mail servers' host names; the mailbox's own keys override
// any of the three and serve every other server.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oauth {
enum class provider { none, microsoft, google };

struct endpoints {
    std::string authorize;
    std::string token;
    std::string scope;

    bool operator==(endpoints const&) const = default;
};

// The provider whose mail server `host` is, letter case ignored.
provider provider_of(std::string_view host);

// The provider's endpoints for IMAP4 (pop = false) or POP3; empty fields for none.
endpoints endpoints_of(provider which, bool pop);

// The provider's name in the "(preferences)" keys oauth-client-NAME and oauth-secret-NAME;
// empty for none.
std::string_view key_suffix(provider which);

// An endpoint we may send a code or a token to: https, or plain http to a loopback
// address (the tests' own server).
bool acceptable_endpoint(std::string_view url);
} // namespace oauth
