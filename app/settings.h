// The Settings command: the main settings dialog on a thread of its own, so the icon
// window and the engine keep working while it is open. When the settings file changed
// while the dialog was open, the main thread is asked (WM_QUIT with code 1) to build the
// engine and the window anew from it. "Sign in again" opens one mailbox's dialog the same
// way, and only one of the two is open at a time.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>

#include "mailbox/engine/model.h"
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

    // Runs `dialog` on a settings thread unless a dialog of this command is open.
    void open(std::function<void()> dialog);

private:
    // Shared with the settings thread, which may outlive the command and its window
    // (the user exits while the dialog is open).
    struct shared {
        DWORD mainthread;
        std::atomic<bool> open{false};
    };
    std::shared_ptr<shared> _state;
};

// The mailbox dialog of the first mailbox whose sign-in expired, where the user signs in
// again; hidden while no mailbox needs it. Holds the engine without owning it, as the
// commands of a cycle do.
class signin_again : public window::command {
public:
    signin_again(model& engine, std::shared_ptr<settings> dialogs);
    void execute(window& source) override;
    UINT state(window& source) override;

private:
    model& _model;
    std::shared_ptr<settings> _dialogs;
};
} // namespace cmd
