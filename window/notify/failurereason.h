// Why a fetch failed, in words a user can act on: the message that ended the fetch (what
// the fetch thread recorded in mailbox::failure) mapped to one of the reason texts of the
// string table. Portable: plain strings.
#pragma once

#include <string>
#include <string_view>

struct failurereason {
    // The string id of the reason, or 0 when no reason text fits and `detail` is the
    // message as it is.
    unsigned id = 0;
    // The server's own words after a refused login (its reply without the status word and
    // the bracketed response code), or the message itself when `id` is 0; control
    // characters are spaces.
    std::string detail;
};

failurereason classify(std::string_view failure);
