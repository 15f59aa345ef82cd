// How the engine tells the main thread about its passes. Neither call waits for a window: the
// program queues the statuses for the main window and posts it a message to take them (see
// window/notify/statusqueue.h); the engine's native tests record what a window would take.
#pragma once

#include "mailbox/engine/snapshot.h"

#include <memory>

class results_sender {
public:
    // From any thread: hands `status` over to the main thread.
    virtual void publish(std::unique_ptr<const fetch_status> status) = 0;
    // From any thread: asks the main window to run command `id` once it has taken the
    // statuses published before.
    virtual void command(int id) = 0;

protected:
    ~results_sender() = default;
};
