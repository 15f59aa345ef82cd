// The program's engine: its passes timed by the system's tick count and the main window's
// timer, its results broadcast to the windows of the process.
#include "mailbox/engine/model.h"

#include <windows.h>

namespace {
static_assert(model::status_message == WM_APP);
static_assert(results_sender::command_message == WM_COMMAND);

class broadcaster final : public results_sender {
public:
    void send(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) override
    {
        broadcast(message, wparam, lparam);
    }
    void pump() override
    {
        // Handles the sent messages only: a posted command or timer waits for the loop.
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
};

broadcaster windows;

// The engine's own timer, armed on the window of the pass.
class window_timer final : public pass_timer {
public:
    window_timer(window::timer& timer, window& target) : _timer(timer), _target(target) {}
    void arm(std::uint32_t ms) override { _timer.arm(_target, ms); }
    void disarm() noexcept override { _timer.disarm(_target); }

private:
    window::timer& _timer;
    window& _target;
};
} // namespace

model::model() : model(windows, GetTickCount) {}

void model::wakeup(window& source)
{
    fetch(source, false);
}

void model::fetch(window& source, bool force)
{
    window_timer timer(*this, source);
    fetch(timer, force);
}

bool model::same_section(std::string const& a, std::string const& b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}
