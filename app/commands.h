// The application commands of a cycle. Each holds the cycle's engine without owning it:
// the commands die with the main window, before the engine.
#pragma once

#include <memory>

#include "mailbox/engine/model.h"
#include "summary/summarywindow.h"
#include "window/framework/window.h"

namespace cmd {
class fetch : public window::command {
public:
    explicit fetch(model& engine) : command(-265), _model(engine) {}
    void execute(window& source) override;
    UINT state(window& source) override;

private:
    model& _model;
};

// Holds the summary window it opened last, which may have closed itself since.
class summary : public window::command {
public:
    explicit summary(model& engine) : command(-281), _model(engine) {}
    void execute(window& source) override;
    UINT state(window& source) override;

private:
    model& _model;
    std::unique_ptr<summarywindow> _window;
};

class exit : public window::command {
public:
    exit() : command(-28) {}
    void execute(window& source) override;
};

class logoff : public window::command {
public:
    explicit logoff(model& engine) : _model(engine) {}
    void execute(window& source) override;

private:
    model& _model;
};

class retry : public window::command {
public:
    explicit retry(model& engine) : _model(engine) {}
    void execute(window& source) override;

private:
    model& _model;
};
} // namespace cmd
