// What a token endpoint answers (RFC 6749 section 5) and what a mail server says when it
// refuses a token (the Base64 JSON of its SASL challenge). The bytes come from outside:
// both are bounded, and nothing but the named string and number members is taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace oauth {
// The most of a token endpoint's answer we read.
inline constexpr std::size_t response_limit = 64u << 10;

struct token_response {
    // Set on success (with token_type "Bearer" or none given).
    std::string access_token;
    std::string refresh_token;    // empty: the stored one stays
    std::int64_t expires_in = -1; // seconds; -1: not given
    // Set on refusal: "invalid_grant", "invalid_client", ...
    std::string error;
    std::string error_description;
};

// None when the text is not a JSON object of this form, holds neither an access token nor
// an error, or carries an access token that could not go into a SASL message as it is.
std::optional<token_response> parse_token_response(std::string_view json);

// The "status" member of a server's SASL error challenge (Base64 of a JSON object), e.g.
// "401" or "invalid_token"; none when the challenge is not of that form.
std::optional<std::string> sasl_error_status(std::string_view challenge);
} // namespace oauth
