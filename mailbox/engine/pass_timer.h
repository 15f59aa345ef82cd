// The timer that runs the engine's scheduling passes on the main thread. The program's is a
// timer of the main window (app/enginetimer.h); the engine's Windows tests use a system timer
// of a window of their own, its native tests a fake clock.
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
