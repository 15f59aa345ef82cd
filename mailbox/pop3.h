// The POP3 back-end: USER/PASS login with STLS, the UIDL listing and TOP for the headers of
// messages not seen before. POP3 keeps no read flags, so a message counts as read only when
// its own Status field says so.
#pragma once

#include "mailbox/backend.h"

#include <string>
#include <utility>
#include <vector>

class pop3 : public mailbox::backend {
public:
    // Key: the line up to its first space; value: the rest after that space and any more.
    using entry = std::pair<std::string, std::string>;

    bool login(uri::parts const& uri, std::string const& password) override;
    void logout() override;
    int fetch(mailbox& box, uri::parts const& uri) override;

    // Reads one status line: whether it is "+OK". With `must`, a negative one throws with
    // the whole line as the message.
    bool status(bool must);
    // A multi-line response up to its "." line, dot-unstuffed, upper-cased with `upper`.
    std::vector<entry> list(bool upper);
    // The header lines of a TOP response, each ending in CR LF; the body is read and dropped.
    std::string header();
};
