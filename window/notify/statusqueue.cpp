#include "window/notify/statusqueue.h"

void statusqueue::target(HWND window)
{
    std::lock_guard hold(_lock);
    _target = window;
    _posted = false;
}

void statusqueue::publish(std::unique_ptr<const fetch_status> status)
{
    std::lock_guard hold(_lock);
    _queue.push_back(std::move(status));
    // One message takes all that waits, so one is out at a time; a post the window's full
    // queue refused is tried again with the next status. Under the lock, so that a window
    // that stops the messages is not posted to after.
    if (_target && !_posted) _posted = PostMessageW(_target, message, 0, 0) != FALSE;
}

void statusqueue::command(int id)
{
    std::lock_guard hold(_lock);
    if (_target) PostMessageW(_target, WM_COMMAND, MAKEWPARAM(0, id), 0);
}

std::vector<std::unique_ptr<const fetch_status>> statusqueue::take()
{
    std::lock_guard hold(_lock);
    _posted = false;
    std::vector<std::unique_ptr<const fetch_status>> taken;
    taken.reserve(_queue.size());
    for (auto& status : _queue) taken.push_back(std::move(status));
    _queue.clear();
    return taken;
}
