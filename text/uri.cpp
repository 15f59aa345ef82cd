/*
 * Splits mailbox URIs into decoded parts and joins them again. parse cuts the raw text at its
 * delimiters and decodes each piece only afterwards, so an escaped "%40" in a user name never acts
 * as an "@". Delimiter searches go through find, which, like encode, asks text::leadbyte for
 * character boundaries; results therefore depend on the code page in force.
 */
#include "text/uri.h"

#include <cstdlib>

#include "text/text.h"

namespace {
bool digit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

std::size_t uri::find(std::string_view text, char c, std::size_t start)
{
    for (std::size_t at = start; at < text.size();) {
        if (text[at] == c) return at;
        at += text::leadbyte(text[at]) && at + 1 < text.size() ? 2 : 1;
    }
    return npos;
}

std::string uri::decode(std::string_view text)
{
    std::string result;
    std::size_t at = 0;
    for (;;) {
        std::size_t percent = find(text, '%', at);
        // Fewer than two characters follow this "%", so no escape can start here or later and the
        // rest is copied as it is.
        if (percent == npos || text.size() - percent < 3) {
            result.append(text.substr(at));
            return result;
        }
        result.append(text.substr(at, percent - at));
        // strtoul's own rules decide what counts as two hexadecimal digits.
        char digits[3] = {text[percent + 1], text[percent + 2], '\0'};
        char* end;
        unsigned long value = std::strtoul(digits, &end, 16);
        // Both characters must have been consumed: for "%4G" strtoul stops after the 4, and the
        // "%" stays literal.
        if (end == digits + 2) {
            result += static_cast<char>(value & 0xFF);
            at = percent + 3;
        } else {
            result += '%';
            // Only the "%" is passed over, so the next character is examined again: "%%41" becomes
            // "%A".
            at = percent + 1;
        }
    }
}

std::string uri::encode(std::string_view text, std::string_view set)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    for (std::size_t at = 0; at < text.size(); ++at) {
        auto byte = static_cast<unsigned char>(text[at]);
        if (byte > 0x20) {
            // A double-byte character is copied whole even if its trail byte is in the set. A lead
            // byte ending the text falls through to be escaped; left bare, it would swallow the
            // delimiter that compose writes next.
            if (text::leadbyte(byte)) {
                if (at + 1 < text.size()) {
                    result.append(text.substr(at, 2));
                    ++at;
                    continue;
                }
            } else if (set.find(text[at]) == set.npos) {
                result += text[at];
                continue;
            }
        }
        result += '%';
        result += hex[byte >> 4];
        result += hex[byte & 15];
    }
    return result;
}

uri::parts uri::parse(std::string_view text)
{
    parts parts;
    std::string_view view = text;
    // The fragment goes first, so that "?", "/", ":" and "@" inside it are plain text to the later
    // steps.
    if (auto hash = find(view, '#'); hash != npos) {
        parts.fragment = decode(view.substr(hash + 1));
        view = view.substr(0, hash);
    }
    if (auto query = find(view, '?'); query != npos) view = view.substr(0, query);
    for (auto colon = find(view, ':'); colon != npos; colon = find(view, ':', colon + 1)) {
        if (colon + 2 < view.size() && view[colon + 1] == '/' && view[colon + 2] == '/') {
            parts.scheme = decode(view.substr(0, colon));
            view = view.substr(colon + 3);
            break;
        }
    }
    // Cutting the path off before looking for "@" and the port keeps those characters usable
    // inside it.
    if (auto slash = find(view, '/'); slash != npos) {
        parts.path = decode(view.substr(slash + 1));
        view = view.substr(0, slash);
    }
    if (auto at = find(view, '@'); at != npos) {
        // A ";" before the "@" starts the login options (";AUTH=..."), which we drop.
        auto semicolon = find(view, ';');
        // Without a semicolon, npos is larger than at and the user runs up to the "@"; a semicolon
        // after the "@" is ignored in the same way.
        parts.user = decode(view.substr(0, semicolon < at ? semicolon : at));
        view = view.substr(at + 1);
    }
    // A port is a colon with nothing but digits up to the end: "host:12:34" fails at the first
    // colon and yields host "host:12", port "34". No digits at all also match, so "host:" loses
    // its colon.
    for (auto colon = find(view, ':'); colon != npos;) {
        auto end = colon + 1;
        while (end < view.size() && digit(view[end])) ++end;
        if (end == view.size()) {
            parts.port = view.substr(colon + 1);
            view = view.substr(0, colon);
            break;
        }
        colon = find(view, ':', end);
    }
    parts.host = decode(view);
    return parts;
}

std::string uri::compose(const parts& parts)
{
    // Each set below includes "%", so that a literal "%41" in a part is not decoded into "A" when
    // parsed.
    std::string text = encode(parts.scheme, "#%");
    text += "://";
    // This check also guards front() and back() below, which are undefined on an empty string.
    if (!parts.host.empty()) {
        if (!parts.user.empty()) {
            text += encode(parts.user, "@/#%");
            text += '@';
        }
        // The colons of a bracketed IPv6 address are its own, not a port's.
        bool bracketed = parts.host.front() == '[' && parts.host.back() == ']';
        text += encode(parts.host, bracketed ? "/#%" : ":/#%");
        if (!parts.port.empty()) {
            text += ':';
            text += parts.port;
        }
    }
    // Written even for an empty path; parse ends the host here and drops the slash.
    text += '/';
    text += encode(parts.path, "#%");
    if (!parts.fragment.empty()) {
        text += '#';
        text += encode(parts.fragment, "%");
    }
    return text;
}
