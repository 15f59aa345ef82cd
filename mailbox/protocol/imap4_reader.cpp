#include "mailbox/protocol/imap4.h"

#include "text/ascii.h"

#include <chrono>
#include <ctime>
#include <string_view>
#include <vector>

namespace {
bool digit(char c)
{
    return c >= '0' && c <= '9';
}

// The unsigned decimal at `at`; false when there is none or it does not fit in 64 bits.
bool digits(std::string const& text, std::size_t& at, std::uint64_t& value)
{
    std::size_t const start = at;
    value = 0;
    for (; at < text.size() && digit(text[at]); ++at) {
        unsigned const d = static_cast<unsigned>(text[at] - '0');
        if (value > (UINT64_MAX - d) / 10) return false;
        value = value * 10 + d;
    }
    return at > start;
}
} // namespace

imap4::imap4()
    : _counter(static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr)) +
                                          reinterpret_cast<std::uintptr_t>(this)))
{
}

std::int64_t imap4::now() const
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string imap4::tag()
{
    std::uint32_t const n = _counter++;
    std::uint32_t const q = n / 10;
    return {static_cast<char>('A' + ((q >> 8) & 15)), static_cast<char>('A' + ((q >> 4) & 15)),
            static_cast<char>('A' + (q & 15)), static_cast<char>('0' + n % 10)};
}

std::string imap4::receive()
{
    std::string line = readline();
    if (line.empty() || line[0] == '+') return line;
    // Where the last line read starts: a "{" inside literal bytes announces nothing.
    std::size_t from = 0;
    while (!line.empty() && line.back() == '}') {
        std::size_t const close = line.size() - 1;
        std::size_t const open = line.rfind('{', close);
        if (open == std::string::npos || open < from) break;
        std::size_t end = open + 1;
        std::uint64_t n;
        if (!digits(line, end, n) || end != close) break;
        // The count is the server's claim: weigh it against the bound before anything is
        // read, and take the bytes as they arrive rather than reserving room for it.
        if (n > response_limit - line.size())
            throw mailbox::error(failure::kind::too_long, "response too long");
        std::uint64_t const buffered = std::min<std::uint64_t>(n, buffer.size());
        line.append(buffer, 0, buffered);
        buffer.erase(0, buffered);
        for (std::uint64_t left = n - buffered; left > 0;) {
            char chunk[1024];
            std::size_t const got = read_some(chunk, std::min<std::uint64_t>(left, sizeof chunk));
            line.append(chunk, got);
            left -= got;
        }
        from = line.size();
        line += readline();
        if (line.size() > response_limit)
            throw mailbox::error(failure::kind::too_long, "response too long");
    }
    return line;
}

// A bare atom ends at a space, or where a list, string or literal starts. Otherwise the
// token runs until every group it opened is closed, with a stack of the open delimiters:
// inside a list or a bracketed section only a closer or a new opener matters, a quoted
// string ends at its unescaped quote, and a literal's count (receive() has already joined
// its bytes into the line) is trusted only as far as the line really holds bytes. A "["
// does not end an atom, so BODY[HEADER.FIELDS (SUBJECT)] comes out as one token. Quoted
// strings and literals are copied as sent, being names and subjects; everything else is
// upper-cased. A group the line never closes throws rather than being guessed at.
std::string imap4::cursor::next(bool unwrap)
{
    static constexpr std::string_view delimiters = " [(\"{";
    std::size_t const start = _position;
    std::size_t const d = _text.find_first_of(delimiters, start);
    std::string token = text::upper(
        std::string_view(_text).substr(start, d == std::string::npos ? _text.npos : d - start));
    if (d == std::string::npos) {
        _position = _text.size();
        return token;
    }
    if (_text[d] == ' ') {
        _position = d + 1;
        return token;
    }
    if (!token.empty() && _text[d] != '[') {
        // An atom glued to a list, string or literal ends at the delimiter; the delimiter
        // starts the next token.
        _position = d;
        return token;
    }
    token += _text[d];
    std::vector<char> open{_text[d]};
    std::size_t i = d + 1;
    while (!open.empty()) {
        _position = i;
        if (i >= _text.size())
            throw mailbox::error(failure::kind::protocol, "invalid token: " + _text);
        char const top = open.back();
        if (top == '"') {
            std::size_t q = i;
            while (q < _text.size() && _text[q] != '"') q += _text[q] == '\\' ? 2 : 1;
            if (q < _text.size()) {
                token.append(_text, _position, q + 1 - _position);
                open.pop_back();
                i = q + 1;
            } else {
                i = _text.size();
            }
        } else if (top == '{') {
            std::size_t j = i;
            std::uint64_t n;
            if (digits(_text, j, n) && j < _text.size() && _text[j] == '}' &&
                n <= _text.size() - (j + 1)) {
                std::size_t const e = j + 1 + static_cast<std::size_t>(n);
                token.append(_text, _position, e - _position);
                open.pop_back();
                i = e;
            } else {
                i = _text.size();
            }
        } else {
            char const closer = top == '[' ? ']' : ')';
            char const stops[] = {closer, '[', '(', '"', '{'};
            std::size_t const j = _text.find_first_of(std::string_view(stops, sizeof stops), i);
            if (j == std::string::npos) {
                i = _text.size();
                continue;
            }
            if (_text[j] == closer)
                open.pop_back();
            else
                open.push_back(_text[j]);
            token += text::upper(std::string_view(_text).substr(_position, j + 1 - _position));
            i = j + 1;
        }
    }
    if (i < _text.size() && _text[i] == ' ') ++i;
    _position = i;
    if (token.size() > 1) {
        if (token[0] == '"')
            token = token.substr(1, token.size() - 2);
        else if (token[0] == '{')
            token.erase(0, token.find('}') + 1);
        else if (unwrap && (token[0] == '(' || token[0] == '['))
            token = token.substr(1, token.size() - 2);
    }
    return token;
}

imap4::response imap4::parse(bool accept_bye)
{
    std::string const line = receive();
    cursor c(line);
    response r;
    r.tag = c.next();
    if (r.tag == "+") {
        r.text = c.rest();
        return r;
    }
    r.keyword = c.next();
    if (r.tag.empty() || r.keyword.empty())
        throw mailbox::error(failure::kind::protocol, "unexpected response: " + line);
    if (!accept_bye && r.tag == "*" && r.keyword == "BYE")
        throw mailbox::error(failure::kind::closed, "bye");
    if (!c.done()) {
        if (r.keyword.find_first_not_of("0123456789") == std::string::npos) {
            r.text = std::move(r.keyword);
            r.keyword = c.next();
        }
        if (!c.done()) {
            if (!r.text.empty()) r.text += ' ';
            r.text += c.rest();
        }
    }
    return r;
}

bool imap4::code(response const& r, std::string const& want, std::string& out)
{
    if ((r.keyword != "OK" && r.keyword != "PREAUTH") || !r.text.starts_with('[')) return false;
    cursor outer(r.text);
    cursor inner(outer.next(true));
    if (inner.next() != want) return false;
    out = inner.rest();
    return true;
}

bool imap4::number(std::string const& text, std::uint32_t& value)
{
    if (text.empty() || text.size() > 10 || text[0] == '0') return false;
    std::uint64_t v = 0;
    for (char const c : text) {
        if (!digit(c)) return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > UINT32_MAX) return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

imap4::response imap4::await(std::string const& tag,
                             std::function<void(response const&)> const& seen, bool accept_bye)
{
    response r;
    do {
        r = parse(accept_bye);
        if (seen) seen(r);
    } while (r.tag == "*");
    if (r.tag != tag) throw mailbox::error(failure::kind::protocol, "unexpected tagged response");
    return r;
}

std::string imap4::execute(std::string const& command, std::string const& want)
{
    std::string const t = tag();
    writeline(t + " " + command);
    std::string out;
    response const r = await(
        t,
        [&](response const& r) {
            if (want.empty()) return;
            code(r, want, out);
            if (r.tag == "*" && r.keyword == want) out = r.text;
        },
        command == "LOGOUT");
    if (r.keyword != "OK") throw mailbox::error(failure::kind::other, r.keyword + " " + r.text);
    return out;
}
