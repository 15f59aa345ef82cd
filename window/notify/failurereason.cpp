#include "window/notify/failurereason.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "resources/resource.h"

namespace {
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

// The reason text of each kind; 0 where the message itself is the most a user can go by.
unsigned reason_of(failure::kind what)
{
    using k = failure::kind;
    switch (what) {
    case k::refused:
        return IDS_REASON_REFUSED;
    case k::certificate:
        return IDS_REASON_CERTIFICATE;
    case k::unreachable:
        return IDS_REASON_UNREACHABLE;
    case k::no_answer:
        return IDS_REASON_NO_ANSWER;
    case k::closed:
        return IDS_REASON_CLOSED;
    case k::scheme:
        return IDS_REASON_SCHEME;
    case k::handshake:
        return IDS_REASON_HANDSHAKE;
    case k::no_oauth:
        return IDS_REASON_NO_OAUTH;
    case k::expired:
        return IDS_REASON_EXPIRED;
    case k::no_client:
        return IDS_REASON_NO_CLIENT;
    case k::tls_gone:
    case k::too_long:
    case k::protocol:
    case k::other:
        break;
    }
    return 0;
}
} // namespace

failurereason classify(failure const& failed)
{
    if (failed.what == failure::kind::refused) {
        std::string words = server_words(failed.detail);
        unsigned id = words.empty() ? IDS_REASON_REFUSED : IDS_REASON_REFUSED_BY;
        return {id, words};
    }
    if (unsigned id = reason_of(failed.what)) return {id, {}};
    return {0, oneline(failed.detail)};
}
