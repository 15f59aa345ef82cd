// The engine's statuses on their way to the main window. A fetch thread queues a status and
// posts the window a message unless one is on its way already, so that it never waits for the
// window; the window takes the whole queue when the message comes. The queue owns what the
// window has not taken: a status whose message is lost (the window gone, the loop ended) goes
// with the queue instead of leaking.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "mailbox/engine/results_sender.h"

class statusqueue final : public results_sender {
public:
    // The message that tells the window to take the queue; wparam and lparam are 0.
    static constexpr UINT message = WM_APP;

    statusqueue() = default;
    statusqueue(const statusqueue&) = delete;
    statusqueue& operator=(const statusqueue&) = delete;

    // The window the messages go to; null stops them. Main thread.
    void target(HWND window);
    void publish(std::unique_ptr<const fetch_status> status) override;
    // Posts the command message, after the messages of the statuses published before.
    void command(int id) override;
    // The statuses published since the last call, oldest first. Main thread.
    std::vector<std::unique_ptr<const fetch_status>> take();

private:
    std::mutex _lock;
    HWND _target = nullptr;
    // A message to take the queue is on its way to the target.
    bool _posted = false;
    std::deque<std::unique_ptr<const fetch_status>> _queue;
};
