// The texts of the authorization code grant: the URL the browser opens, the request the
// browser brings back to our loopback listener, and the forms posted to the token
// endpoint. Pure functions over bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oauth {
// RFC 3986 percent-encoding of everything but the unreserved letters, as a query value.
std::string form_encode(std::string_view value);

// The reverse, with "+" read as a space (the form encoding of HTML, which some servers
// write); none when a "%" starts no valid escape.
std::optional<std::string> form_decode(std::string_view value);

struct authorization {
    std::string endpoint;
    std::string client_id;
    std::string redirect_uri;
    std::string scope;
    std::string state;
    std::string challenge;  // S256
    std::string login_hint; // may be empty
};

std::string authorization_url(authorization const& request);

// What the browser's request to the redirect URI carried.
struct redirect {
    std::string code;
    std::string state;
    std::string error; // the authorization server's refusal, e.g. "access_denied"
};

// The request line of the browser's request ("GET /?code=...&state=... HTTP/1.1"); none
// when it is no GET of a path with a query that holds a code or an error.
std::optional<redirect> parse_redirect(std::string_view request_line);

std::string code_request(std::string_view code, std::string_view redirect_uri,
                         std::string_view client_id, std::string_view verifier,
                         std::string_view secret);

std::string refresh_request(std::string_view refresh_token, std::string_view client_id,
                            std::string_view secret);
} // namespace oauth
