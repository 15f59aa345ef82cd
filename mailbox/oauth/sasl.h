// The SASL initial responses that carry an OAuth 2.0 access token to a mail server:
// XOAUTH2 (the form Google and Microsoft document) and OAUTHBEARER (RFC 7628), both
// Base64-encoded as IMAP4 AUTHENTICATE and POP3 AUTH send them.
#pragma once

#include <string>
#include <string_view>

namespace oauth {
enum class mechanism { xoauth2, oauthbearer };

// The mechanism's name as a server announces it ("XOAUTH2", "OAUTHBEARER").
std::string_view name(mechanism which);

// The initial response for `user` and the bearer `token`. Throws std::invalid_argument
// when the user holds a control byte or the token is not an RFC 6750 b64token: either
// would change the fields of the message, and the token comes from outside.
std::string initial_response(mechanism which, std::string_view user, std::string_view token);

// What the client answers to a server's error challenge so that the server ends the
// exchange with its final refusal: an empty line for XOAUTH2, a lone ^A for OAUTHBEARER
// (Base64-encoded).
std::string_view abort_response(mechanism which);

// A token as RFC 6750 allows it in a header: letters, digits, "-._~+/" and "=" at its end.
bool b64token(std::string_view token);
} // namespace oauth
