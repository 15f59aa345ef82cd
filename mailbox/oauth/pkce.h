// Proof Key for Code Exchange (RFC 7636) with the S256 method, as RFC 8252 asks of a
// native app: the verifier stays with us, its digest goes into the authorization URL.
#pragma once

#include <string>
#include <string_view>

namespace oauth {
struct pkce {
    std::string verifier;  // 43 letters of the URL-safe Base64 alphabet
    std::string challenge; // BASE64URL(SHA256(verifier))

    // A fresh pair from 32 random bytes.
    static pkce make();
};

std::string s256(std::string_view verifier);

// A value for `state`, also from 32 random bytes and safe in a URL as it stands.
std::string make_state();
} // namespace oauth
