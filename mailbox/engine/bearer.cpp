#include "mailbox/engine/bearer.h"

#include "mailbox/oauth/mailbox_account.h"
#include "mailbox/oauth/tokens.h"
#include "mailbox/protocol/backend.h"
#include "setting/password.h"
#include "setting/repository.h"

#include <chrono>
#include <memory>

namespace {
std::int64_t seconds_now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What one mailbox's fetches share: where it signs in, its tokens, and the section to
// write. Used by that mailbox's fetch thread only, one fetch at a time.
struct signin {
    oauth::account account;
    oauth::tokens tokens;
    std::string section;
    std::string uri;

    bool still_ours() const
    {
        return setting::mailbox_section(section)->read(setting::mailboxkeys::uri_key) == uri;
    }

    std::string access(bool renew)
    {
        if (!account.complete())
            throw mailbox::error(failure::kind::no_client, "no OAuth client id");
        auto const refresh = [this](std::string const& refresh_token) {
            return oauth::refresh(account.where.token, account.who, refresh_token);
        };
        auto const keep = [this](std::string const& rotated) {
            if (still_ours())
                setting::write_password(*setting::mailbox_section(section),
                                        setting::mailboxkeys::token_key, rotated);
        };
        try {
            return tokens.access(seconds_now(), renew, refresh, keep);
        } catch (oauth::expired const&) {
            // Only a token that was there and died is taken out; the user signs in anew.
            if (tokens.dead() && still_ours())
                setting::mailbox_section(section)->erase(setting::mailboxkeys::token_key);
            throw;
        } catch (oauth::refused const& e) {
            throw mailbox::error(failure::kind::other, e.what());
        }
    }
};
} // namespace

void engine::give_bearer(mailbox& box, std::string const& section, setting::mailboxkeys const& keys)
{
    if (!keys.oauth2) return;
    auto state = std::make_shared<signin>(
        signin{oauth::account_of(keys, box.uri), oauth::tokens(keys.token), section, keys.uri});
    box.bearer = [state](bool renew) { return state->access(renew); };
    box.bearer_stale = [state] { return state->tokens.stale(seconds_now()); };
}
