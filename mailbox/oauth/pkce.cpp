/*
 * Makes the random texts of a sign-in; the challenge is the digest of the verifier's Base64
 * letters, not of the raw bytes, because the token request carries those letters.
 */
#include "mailbox/oauth/pkce.h"

#include "mailbox/oauth/crypto.h"
#include "text/base64.h"

std::string oauth::s256(std::string_view verifier)
{
    return text::base64(sha256(verifier), text::base64_form::url);
}

oauth::pkce oauth::pkce::make()
{
    pkce made;
    made.verifier = text::base64(random_bytes(32), text::base64_form::url);
    made.challenge = s256(made.verifier);
    return made;
}

std::string oauth::make_state()
{
    return text::base64(random_bytes(32), text::base64_form::url);
}
