// The Settings command: the main settings dialog on a thread of its own, so the icon
// window and the engine keep working while it is open. When the settings file changed
// while the dialog was open, the main thread is asked (WM_QUIT with code 1) to build the
// engine and the window anew from it.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

#include "window/framework/window.h"

namespace cmd {
class settings : public window::command {
public:
    // `mainthread`: the thread whose queue gets the rebuild request.
    explicit settings(DWORD mainthread);
    void execute(window& source) override;
    UINT state(window& source) override;

    // Whether a settings thread of any cycle is still running; it uses the settings
    // repository, which must then outlive it.
    static bool running() noexcept;

private:
    // Shared with the settings thread, which may outlive the command and its window
    // (the user exits while the dialog is open).
    struct shared {
        DWORD mainthread;
        std::atomic<bool> open{false};
    };
    std::shared_ptr<shared> _state;
};
} // namespace cmd
