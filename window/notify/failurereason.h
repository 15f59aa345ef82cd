// Why a fetch failed, in words a user can act on: the kind of the failure that ended the
// fetch (mailbox::failure) looked up in the reason texts of the string table. Portable: plain
// strings.
#pragma once

#include <string>

#include "mailbox/protocol/failure.h"

struct failurereason {
    // The string id of the reason, or 0 when no reason text fits and `detail` is the
    // message as it is.
    unsigned id = 0;
    // The server's own words after a refused login (its reply without the status word and
    // the bracketed response code), or the message itself when `id` is 0; control
    // characters are spaces.
    std::string detail;
};

failurereason classify(failure const& failed);
