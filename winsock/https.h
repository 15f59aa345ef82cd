// One HTTPS request through WinHTTP: the system's certificate checks, proxy settings and
// protocol code, never our own. Which URLs may receive a secret is the caller's rule; this
// layer only refuses redirects, so a body never goes anywhere but the URL it was given.
#pragma once

#include "winsock/winsock.h"

#include <cstddef>
#include <string>

namespace https {
// A transport failure like any other, its cause taken from the system's code.
class error : public winsock::error {
public:
    // "WinHTTP error #" and the system's code (12002 time-out, 12007 unknown name,
    // 12029 no connection, 12175 certificate, ...).
    explicit error(unsigned long code);
    // Our own refusals: a URL we cannot use, an answer past the limit.
    explicit error(std::string const& message) : winsock::error(message, 0, cause::other) {}
};

struct answer {
    unsigned long status = 0;
    std::string body;
};

// POSTs an application/x-www-form-urlencoded `form` to `url` (http or https) and returns
// the answer whatever its status. Each step is bounded by winsock::timeout; an answer of
// more than `limit` bytes throws.
answer post_form(std::string const& url, std::string const& form, std::size_t limit);
} // namespace https
