#include "mailbox/oauth/token_endpoint.h"

#include "mailbox/oauth/authorization.h"
#include "mailbox/oauth/provider.h"
#include "winsock/https.h"

namespace {
oauth::token_response post(std::string const& url, std::string const& form)
{
    if (!oauth::acceptable_endpoint(url)) throw oauth::bad_answer("token endpoint not https");
    auto const answer = https::post_form(url, form, oauth::response_limit);
    auto parsed = oauth::parse_token_response(answer.body);
    if (!parsed)
        throw oauth::bad_answer("token endpoint answered HTTP " + std::to_string(answer.status));
    // RFC 6749 answers a refusal with 400 (401 for a client it does not know); an error in a
    // 200 answer or a token in an error answer is no answer we can trust.
    bool const refusal = !parsed->error.empty();
    if (refusal != (answer.status >= 400) || (!refusal && answer.status != 200)) {
        throw oauth::bad_answer("token endpoint answered HTTP " + std::to_string(answer.status));
    }
    return *parsed;
}
} // namespace

oauth::token_response oauth::exchange_code(std::string const& token_url, client const& who,
                                           std::string const& code, std::string const& redirect_uri,
                                           std::string const& verifier)
{
    return post(token_url, code_request(code, redirect_uri, who.id, verifier, who.secret));
}

oauth::token_response oauth::refresh(std::string const& token_url, client const& who,
                                     std::string const& refresh_token)
{
    return post(token_url, refresh_request(refresh_token, who.id, who.secret));
}
