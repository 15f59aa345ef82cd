/*
 * Builds and reads the texts of an OAuth 2.0 authorization code sign-in, with no I/O and no state
 * kept between calls. The browser opens the result of authorization_url, parse_redirect takes the
 * code or the error out of the request that comes back, and code_request or refresh_request makes
 * the body for the token endpoint. The three builders share one form class, so each value is
 * encoded exactly once. The redirect URI given to code_request has to equal the one in the URL, as
 * the grant requires.
 */
#include "mailbox/oauth/authorization.h"

namespace {
bool unreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Letters of both cases count, so %2f and %2F decode alike; -1 marks a non-digit, which
// form_decode finds with a sign test.
int hex(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

class form {
public:
    // The name is appended unencoded, so it must consist of characters that need no escape.
    form& add(std::string_view name, std::string_view value)
    {
        if (!_text.empty()) _text += '&';
        _text.append(name).append("=").append(oauth::form_encode(value));
        return *this;
    }
    // An empty value leaves the parameter out altogether rather than sending "name=".
    form& add_if(std::string_view name, std::string_view value)
    {
        return value.empty() ? *this : add(name, value);
    }
    std::string const& text() const { return _text; }

private:
    std::string _text;
};
} // namespace

std::string oauth::form_encode(std::string_view value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : value) {
        if (unreserved(c)) {
            encoded += c;
        } else {
            // A plain char may be signed, and a negative one would index before the digits. As
            // unsigned, 0xE9 gives 14 and 9, hence "%E9".
            auto const byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += digits[byte >> 4];
            encoded += digits[byte & 15];
        }
    }
    return encoded;
}

std::optional<std::string> oauth::form_decode(std::string_view value)
{
    std::string decoded;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '+') {
            decoded += ' ';
        } else if (value[i] != '%') {
            decoded += value[i];
        } else {
            // Two characters must follow the "%". In "a%2" i is 1 and 1 + 2 reaches the size 3, so
            // nothing is read past the end.
            if (i + 2 >= value.size()) return std::nullopt;
            int const high = hex(value[i + 1]), low = hex(value[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            decoded += static_cast<char>(high << 4 | low);
            i += 2;
        }
    }
    return decoded;
}

std::string oauth::authorization_url(authorization const& request)
{
    form query;
    query.add("response_type", "code")
        .add("client_id", request.client_id)
        .add("redirect_uri", request.redirect_uri)
        .add("scope", request.scope)
        .add("state", request.state)
        .add("code_challenge", request.challenge)
        .add("code_challenge_method", "S256")
        .add_if("login_hint", request.login_hint);
    // An endpoint with a query of its own is extended by "&"; a second "?" would become part of
    // its last value.
    auto const joint = request.endpoint.find('?') == std::string::npos ? '?' : '&';
    return request.endpoint + joint + query.text();
}

std::optional<oauth::redirect> oauth::parse_redirect(std::string_view line)
{
    if (!line.starts_with("GET /")) return std::nullopt;
    line.remove_prefix(4);
    auto const space = line.find(' ');
    if (space == line.npos || !line.substr(space + 1).starts_with("HTTP/1.")) return std::nullopt;
    auto target = line.substr(0, space);
    auto const question = target.find('?');
    if (question == target.npos) return std::nullopt;
    auto query = target.substr(question + 1);
    if (auto const hash = query.find('#'); hash != query.npos) query = query.substr(0, hash);
    redirect found;
    bool seen_code = false, seen_state = false, seen_error = false;
    while (!query.empty()) {
        auto const amp = query.find('&');
        auto const pair = query.substr(0, amp);
        query = amp == query.npos ? std::string_view() : query.substr(amp + 1);
        auto const equals = pair.find('=');
        auto const name = pair.substr(0, equals);
        auto value =
            form_decode(equals == pair.npos ? std::string_view() : pair.substr(equals + 1));
        // A broken escape refuses the whole request, even in a parameter that is otherwise
        // ignored.
        if (!value) return std::nullopt;
        // A parameter given twice is ambiguous: refuse the request rather than pick one.
        auto take = [&](bool& seen, std::string& into) {
            if (seen) return false;
            seen = true;
            into = std::move(*value);
            return true;
        };
        if (name == "code" && !take(seen_code, found.code)) return std::nullopt;
        if (name == "state" && !take(seen_state, found.state)) return std::nullopt;
        if (name == "error" && !take(seen_error, found.error)) return std::nullopt;
    }
    // Equal emptiness means neither or both were given. An empty "code=" counts as absent here,
    // though it still sets its seen flag.
    if (found.code.empty() == found.error.empty()) return std::nullopt;
    return found;
}

std::string oauth::code_request(std::string_view code, std::string_view redirect_uri,
                                std::string_view client_id, std::string_view verifier,
                                std::string_view secret)
{
    form body;
    body.add("grant_type", "authorization_code")
        .add("code", code)
        .add("redirect_uri", redirect_uri)
        .add("client_id", client_id)
        .add("code_verifier", verifier)
        .add_if("client_secret", secret);
    return body.text();
}

std::string oauth::refresh_request(std::string_view refresh_token, std::string_view client_id,
                                   std::string_view secret)
{
    form body;
    body.add("grant_type", "refresh_token")
        .add("refresh_token", refresh_token)
        .add("client_id", client_id)
        .add_if("client_secret", secret);
    return body.text();
}
