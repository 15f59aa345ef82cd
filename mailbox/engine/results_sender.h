// How the engine tells the windows of the main thread about its passes. The program sends
// with `broadcast` (every top-level window of the process, a second at most for each); the
// engine's native tests record what a window would have received.
#pragma once

#include <cstdint>

class results_sender {
public:
    // The window messages the engine sends.
    static constexpr std::uint32_t app_message = 0x8000;     // WM_APP
    static constexpr std::uint32_t command_message = 0x0111; // WM_COMMAND

    // From any thread; returns once every window handled the message or gave up waiting.
    // What the message points to stays valid only until then.
    virtual void send(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) = 0;
    // Main thread, while it waits for fetch threads: handles the sends other threads are
    // waiting in at the moment, and returns at once when there are none.
    virtual void pump() = 0;

protected:
    ~results_sender() = default;
};
