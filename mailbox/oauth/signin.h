// One browser sign-in (the authorization code grant with PKCE over a loopback redirect,
// RFC 8252): the listener is open from construction, the caller opens url() in the user's
// browser, and wait() takes the one request whose state matches and trades its code for
// tokens.
//
// Threads: wait() blocks and belongs on a worker thread; cancel() may come from any thread
// while the object lives and makes wait() return none.
#pragma once

#include "mailbox/oauth/provider.h"
#include "mailbox/oauth/token_endpoint.h"
#include "winsock/loopback_listener.h"

#include <optional>
#include <string>

namespace oauth {
class signin {
public:
    // The pages the browser shows after its request: success, and refusal (the user
    // declined, or the server refused). UTF-8 HTML bodies in the user's language.
    struct pages {
        std::string signed_in;
        std::string refused;
    };

    // Throws winsock::error when no listener can be opened.
    signin(endpoints const& where, client const& who, std::string const& login_hint);

    std::string const& url() const { return _url; }

    // The tokens; none after cancel() or `milliseconds` without the browser's request.
    // Throws bad_answer or https::error when the exchange fails, and refused when the
    // authorization server's redirect carries an error.
    std::optional<token_response> wait(pages const& shown, unsigned long milliseconds);
    void cancel() noexcept { _listener.stop(); }

    class refused : public std::runtime_error {
    public:
        explicit refused(std::string const& error) : std::runtime_error(error) {}
    };

private:
    endpoints _where;
    client _who;
    loopback_listener _listener;
    std::string _redirect_uri;
    std::string _state;
    std::string _verifier;
    std::string _url;
};
} // namespace oauth
