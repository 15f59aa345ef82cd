#include "window/notify/failurereason.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "mailbox/protocol/mailbox.h"
#include "resources/resource.h"

namespace {
constexpr std::string_view winsock_prefix = "winsock error #";

// A server's text goes on one balloon line: no line breaks, tabs or other controls.
std::string oneline(std::string_view text)
{
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    return line;
}

// "NO [AUTHENTICATIONFAILED] Authentication failed." -> "Authentication failed."
std::string server_words(std::string_view reply)
{
    for (std::string_view word : {"NO ", "BAD ", "-ERR"})
        if (reply.starts_with(word)) {
            reply.remove_prefix(word.size());
            break;
        }
    while (reply.starts_with(' ')) reply.remove_prefix(1);
    if (reply.starts_with('[')) {
        std::size_t close = reply.find(']');
        if (close != std::string_view::npos) reply.remove_prefix(close + 1);
    }
    while (reply.starts_with(' ')) reply.remove_prefix(1);
    return oneline(reply);
}

unsigned socket_reason(int code)
{
    switch (code) {
    case 11001: // host not found
    case 11002: // name server not answering
    case 11003: // name lookup failed for good
    case 11004: // name without an address
    case 10049: // address not available
    case 10050: // network down
    case 10051: // network unreachable
    case 10060: // connect timed out
    case 10061: // connection refused
    case 10065: // host unreachable
        return IDS_REASON_UNREACHABLE;
    case 10053: // connection aborted
    case 10054: // connection reset by the peer
        return IDS_REASON_CLOSED;
    default:
        return 0;
    }
}
} // namespace

failurereason classify(std::string_view failure)
{
    if (failure.starts_with(mailbox::refused_prefix)) {
        std::string words = server_words(failure.substr(mailbox::refused_prefix.size()));
        unsigned id = words.empty() ? IDS_REASON_REFUSED : IDS_REASON_REFUSED_BY;
        return {id, words};
    }
    if (failure == "invalid host") return {IDS_REASON_CERTIFICATE, {}};
    if (failure == "invalid scheme") return {IDS_REASON_SCHEME, {}};
    if (failure == "Timed out" || failure == "silent") return {IDS_REASON_NO_ANSWER, {}};
    if (failure == "connection closed by server" || failure == "bye")
        return {IDS_REASON_CLOSED, {}};
    if (failure.starts_with(winsock_prefix)) {
        std::string_view digits = failure.substr(winsock_prefix.size());
        int code = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
        if (error == std::errc() && end == digits.data() + digits.size())
            if (unsigned id = socket_reason(code)) return {id, {}};
    }
    return {0, oneline(failure)};
}
