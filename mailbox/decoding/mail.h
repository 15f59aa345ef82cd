// One unseen message as the back-ends report it to the engine, the balloons and the summary.
#pragma once

#include <cstdint>
#include <string>

struct mail {
    // The server's unique id: the IMAP4 UID as sent, or the POP3 UIDL value.
    std::string uid;
    // Decoded Subject, UTF-8; empty when absent.
    std::string subject;
    // Display name of the first author, UTF-8; empty when absent.
    std::string sender;
    // Seconds since 1970-01-01 UTC; -1 when the message has no readable Date.
    std::int64_t date = -1;
};
