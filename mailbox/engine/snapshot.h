// What the windows see of the engine: values copied when a fetch reports, which no later
// fetch changes. The engine hands them to the main thread, which owns them from then on.
#pragma once

#include "mailbox/decoding/mail.h"
#include "mailbox/protocol/mailbox.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One mailbox as its last report left it.
struct mailbox_snapshot {
    std::string name;
    // New messages of the last fetch; -1 while unknown or after a failure.
    int recent = -1;
    // The unseen messages: the known ones first, then the new ones, each in the server's order.
    std::vector<mail> mails;
    // Why the last fetch failed, as mailbox::failure holds it.
    decltype(mailbox::failure) failure{};
    // A fetch of it runs (not counting a connection that waits in IDLE).
    bool fetching = false;
};

// The start of a pass (`done` false, nothing else set) or its results.
struct fetch_status {
    bool done = false;
    // The positive recent counts and the unseen messages of every mailbox.
    std::int64_t recent = 0;
    std::size_t unseen = 0;
    // The mailboxes the results are about, in the configured order.
    std::vector<std::shared_ptr<const mailbox_snapshot>> reporting;
};
