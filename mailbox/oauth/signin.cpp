/*
 * Runs one browser sign-in from the authorization URL to the tokens. The constructor fixes the
 * verifier, state and redirect URI that wait() later needs to recognise the browser's request and
 * to exchange its code.
 */
#include "mailbox/oauth/signin.h"

#include "mailbox/oauth/authorization.h"
#include "mailbox/oauth/pkce.h"

oauth::signin::signin(endpoints const& where, client const& who, std::string const& login_hint)
    : _where(where), _who(who)
{
    auto const proof = pkce::make();
    _verifier = proof.verifier;
    _state = make_state();
    // The listener is a member and already open here, so its port is known.
    _redirect_uri = "http://127.0.0.1:" + std::to_string(_listener.port()) + "/";
    _url = authorization_url(
        {where.authorize, who.id, _redirect_uri, where.scope, _state, proof.challenge, login_hint});
}

std::optional<oauth::token_response> oauth::signin::wait(pages const& shown,
                                                         unsigned long milliseconds)
{
    std::optional<redirect> taken;
    bool const done = _listener.serve(
        [&](std::string_view line) {
            auto const got = parse_redirect(line);
            // Anything else (a favicon, a request of another page, a forged state) is refused
            // and the wait goes on: only the browser we sent knows the state.
            if (!got || got->state != _state) return loopback_listener::reply{false, 404, {}};
            taken = *got;
            return loopback_listener::reply{true, 200,
                                            got->error.empty() ? shown.signed_in : shown.refused};
        },
        milliseconds);
    if (!done || !taken) return std::nullopt;
    // Thrown only after serve() has returned, so the handler has already chosen the refusal page
    // for the browser.
    if (!taken->error.empty()) throw refused(taken->error);
    // The redirect URI must equal the one in the authorization URL, and the verifier must match
    // its challenge.
    return exchange_code(_where.token, _who, taken->code, _redirect_uri, _verifier);
}
