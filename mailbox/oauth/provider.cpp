/*
 * Maps a mail server's host name to a provider and the provider to its endpoints, scope and key
 * suffix, and separately decides whether a URL may receive codes and tokens. A host outside the
 * table gives none, for which the endpoints and the suffix are empty. The URL check does not
 * consult the table, so it serves endpoints from any source.
 */
#include "mailbox/oauth/provider.h"

#include "text/ascii.h"

#include <algorithm>
#include <array>

namespace {
struct known {
    std::string_view host;
    oauth::provider provider;
};

constexpr std::array<known, 8> hosts{{
    {"outlook.office365.com", oauth::provider::microsoft},
    {"outlook.office.com", oauth::provider::microsoft},
    {"imap-mail.outlook.com", oauth::provider::microsoft},
    {"pop-mail.outlook.com", oauth::provider::microsoft},
    {"imap.gmail.com", oauth::provider::google},
    {"pop.gmail.com", oauth::provider::google},
    {"imap.googlemail.com", oauth::provider::google},
    {"pop.googlemail.com", oauth::provider::google},
}};

bool starts_with_nocase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           text::same_letters(text.substr(0, prefix.size()), prefix);
}
} // namespace

oauth::provider oauth::provider_of(std::string_view host)
{
    // A fully qualified name may end in a dot.
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    // The whole name has to match, so imap.gmail.com.example.org gives none.
    for (auto const& k : hosts) {
        if (text::same_letters(host, k.host)) return k.provider;
    }
    return provider::none;
}

// Only Microsoft's scope depends on `pop`; its offline_access part asks for a refresh token.
// Google's single mail scope covers both protocols.
oauth::endpoints oauth::endpoints_of(provider which, bool pop)
{
    switch (which) {
    case provider::microsoft:
        return {"https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
                "https://login.microsoftonline.com/common/oauth2/v2.0/token",
                pop ? "https://outlook.office.com/POP.AccessAsUser.All offline_access"
                    : "https://outlook.office.com/IMAP.AccessAsUser.All offline_access"};
    case provider::google:
        return {"https://accounts.google.com/o/oauth2/v2/auth",
                "https://oauth2.googleapis.com/token", "https://mail.google.com/"};
    case provider::none:
        break;
    }
    return {};
}

std::string_view oauth::key_suffix(provider which)
{
    switch (which) {
    case provider::microsoft:
        return "microsoft";
    case provider::google:
        return "google";
    case provider::none:
        break;
    }
    return {};
}

bool oauth::acceptable_endpoint(std::string_view url)
{
    // The scheme alone is eight characters long, so at least one more must follow.
    if (starts_with_nocase(url, "https://")) return url.size() > 8;
    if (!starts_with_nocase(url, "http://")) return false;
    // Without a path, find_first_of gives npos, and npos - 7 is still large enough for substr to
    // take the rest.
    auto const authority = url.substr(7, url.find_first_of("/?#", 7) - 7);
    if (authority.find('@') != authority.npos) return false;
    auto host = authority;
    if (host.starts_with('[')) {
        host = host.substr(0, host.find(']') + 1);
        return host == "[::1]";
    }
    host = host.substr(0, host.find(':'));
    // 127.0.0.0/8 written as four decimal parts; a name could resolve anywhere.
    int parts = 0;
    std::size_t at = 0;
    while (at <= host.size()) {
        auto const dot = std::min(host.find('.', at), host.size());
        auto const part = host.substr(at, dot - at);
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != part.npos) {
            return false;
        }
        if (parts == 0 && part != "127") return false;
        // At most three digits get here, so stoi cannot throw; 256 to 999 are refused.
        if (std::stoi(std::string(part)) > 255) return false;
        ++parts;
        at = dot + 1;
    }
    return parts == 4;
}
