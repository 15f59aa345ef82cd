// The main window of a cycle and the three commands it owns: tray or mascot, always on
// top, and the About balloon.
#pragma once

#include <memory>

#include "window/notify/mascotwindow.h"

namespace cmd {
class trayicon : public window::command {
public:
    void execute(window& source) override;
    UINT state(window& source) override;
};

class alwaysontop : public window::command {
public:
    void execute(window& source) override;
    UINT state(window& source) override;
};

class about : public window::command {
public:
    about() : command(-1001) {}
    void execute(window& source) override;
};
} // namespace cmd

// Registers 10, 12 and 90 on a new mascot window; greets a first start with the About
// balloon.
std::unique_ptr<mascotwindow> createmainwindow();
