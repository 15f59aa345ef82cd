// The access tokens of an OAuth 2.0 mailbox, as its fetches ask for them: refreshed at the
// mailbox's token endpoint when needed, a rotated refresh token written into the mailbox's
// section before it is used, and a refused one taken out of it, so that the endpoint is
// not asked again until the user signs in.
#pragma once

#include "mailbox/protocol/mailbox.h"
#include "setting/mailboxkeys.h"

#include <string>

namespace engine {
// Gives `box` (the mailbox of section `section`, read as `keys`) its bearer when the keys
// say it signs in with OAuth 2.0; leaves a password mailbox as it is. The section is written
// only while it still names the server it was read with.
void give_bearer(mailbox& box, std::string const& section, setting::mailboxkeys const& keys);
} // namespace engine
