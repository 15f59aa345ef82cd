// The account a mailbox signs in with, from its settings: its server's provider, its own
// "oauth-" keys and the "(preferences)" keys oauth-client-NAME and oauth-secret-NAME. The
// engine and the mailbox dialog both read it here.
#pragma once

#include "mailbox/oauth/account.h"
#include "setting/mailboxkeys.h"
#include "text/uri.h"

namespace oauth {
account account_of(setting::mailboxkeys const& keys, uri::parts const& server);

// Whether the mailbox signs in with OAuth 2.0, or could: its keys say so, or its server
// belongs to a provider the program knows.
bool offers_signin(setting::mailboxkeys const& keys, uri::parts const& server);
} // namespace oauth
