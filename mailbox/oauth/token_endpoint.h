// The two calls to a token endpoint: a code for tokens at the end of a sign-in, and a
// refresh token for a new access token. Both go through WinHTTP and refuse an endpoint
// that acceptable_endpoint does not allow.
#pragma once

#include "mailbox/oauth/token_response.h"

#include <stdexcept>
#include <string>

namespace oauth {
struct client {
    std::string id;
    std::string secret; // empty for a public client
};

// The endpoint's answer was no token response (not JSON of that form, or a status that
// goes with no OAuth error): a protocol failure, as opposed to https::error for the network.
class bad_answer : public std::runtime_error {
public:
    explicit bad_answer(std::string const& what) : std::runtime_error(what) {}
};

// The endpoint's refusal comes back as a response with `error` set ("invalid_grant", ...).
token_response exchange_code(std::string const& token_url, client const& who,
                             std::string const& code, std::string const& redirect_uri,
                             std::string const& verifier);
token_response refresh(std::string const& token_url, client const& who,
                       std::string const& refresh_token);
} // namespace oauth
