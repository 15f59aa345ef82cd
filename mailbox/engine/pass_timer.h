// The timer that runs the engine's scheduling passes on the main thread. The program arms the
// window framework's timer (window::timer) on the main window; the engine's native tests arm
// a fake clock.
#pragma once

#include <cstdint>

class pass_timer {
public:
    // Arms (or re-arms) for `ms` milliseconds from now; 0 disarms. Main thread.
    virtual void arm(std::uint32_t ms) = 0;
    virtual void disarm() noexcept = 0;

protected:
    ~pass_timer() = default;
};
