/*
 * Gathers a mailbox's own keys, the preferences of its server's provider and its protocol, and
 * leaves the choice among them to account_for.
 */
#include "mailbox/oauth/mailbox_account.h"

#include "setting/repository.h"

#include <string>

oauth::account oauth::account_of(setting::mailboxkeys const& keys, uri::parts const& server)
{
    auto const known = provider_of(server.host);
    preferred prefs;
    // A provider without a suffix has no preference keys, so prefs stays empty and the settings
    // are not opened.
    if (auto const suffix = key_suffix(known); !suffix.empty()) {
        auto const section = setting::preferences();
        prefs.client = section->read("oauth-client-" + std::string(suffix));
        prefs.secret = section->read("oauth-secret-" + std::string(suffix));
    }
    // The prefix test covers "pop3" as well as "pop".
    bool const pop = server.scheme.starts_with("pop");
    return account_for(server.host, pop,
                       {keys.oauth_authorize, keys.oauth_token, keys.oauth_scope, keys.oauth_client,
                        keys.oauth_secret},
                       prefs);
}

bool oauth::offers_signin(setting::mailboxkeys const& keys, uri::parts const& server)
{
    return keys.oauth2 || provider_of(server.host) != provider::none;
}
