/*
 * Checks the user name and the token, joins them into the message of the chosen mechanism and
 * encodes the whole in Base64. Byte 0x01 separates the fields, so neither input may contain it.
 */
#include "mailbox/oauth/sasl.h"

#include "text/base64.h"

#include <stdexcept>

namespace {
// Without the cast, the bytes of a UTF-8 letter would be negative where char is signed and would
// count as control characters.
bool control(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// RFC 5801's saslname: "," and "=" in the authorisation identity are escaped.
std::string saslname(std::string_view user)
{
    std::string escaped;
    for (char c : user) {
        if (c == ',')
            escaped += "=2C";
        else if (c == '=')
            escaped += "=3D";
        else
            escaped += c;
    }
    return escaped;
}
} // namespace

std::string_view oauth::name(mechanism which)
{
    return which == mechanism::xoauth2 ? "XOAUTH2" : "OAUTHBEARER";
}

// Padding is cut off before the letters are checked: "ab==" passes, "a=b" fails, and an empty
// token or one of "=" alone has nothing left and fails.
bool oauth::b64token(std::string_view token)
{
    auto const end = token.find_last_not_of('=');
    if (end == token.npos) return false;
    for (char c : token.substr(0, end + 1)) {
        bool const ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                        c == '+' || c == '/';
        if (!ok) return false;
    }
    return true;
}

std::string oauth::initial_response(mechanism which, std::string_view user, std::string_view token)
{
    for (char c : user) {
        if (control(c)) throw std::invalid_argument("control character in the user name");
    }
    if (!b64token(token)) throw std::invalid_argument("malformed access token");
    std::string message;
    if (which == mechanism::xoauth2) {
        message.append("user=").append(user);
    } else {
        message.append("n,a=").append(saslname(user)).append(",");
    }
    // The literal is split because a hex escape takes every hex digit after it: "\x01a" would be
    // the single byte 0x1A.
    message
        .append("\x01"
                "auth=Bearer ")
        .append(token)
        .append("\x01\x01");
    return text::base64(message);
}

std::string_view oauth::abort_response(mechanism which)
{
    return which == mechanism::xoauth2 ? "" : "AQ==";
}
