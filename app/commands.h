// The application commands of a cycle. Each holds the cycle's engine (or its timer) without
// owning it: the commands die with the main window, before the engine.
#pragma once

#include <memory>

#include "app/enginetimer.h"
#include "mailbox/engine/model.h"
#include "summary/summarywindow.h"
#include "window/framework/window.h"

namespace cmd {
class fetch : public window::command {
public:
    explicit fetch(enginetimer& passes) : command(-265), _passes(passes) {}
    void execute(window& source) override;
    UINT state(window& source) override;

private:
    enginetimer& _passes;
};

// Holds the summary window it opened last, which may have closed itself since.
class summary : public window::command {
public:
    explicit summary(model& engine) : command(-281), _model(engine) {}
    void execute(window& source) override;
    UINT state(window& source) override;
    // Opens the window on the engine's last snapshots.
    void open(summarywindow::opener who);

private:
    model& _model;
    std::unique_ptr<summarywindow> _window;
};

// The engine's request after a pass that found new mail: the summary, leaving the focus where
// it is. Asked for once the pass is over, it runs even when another pass has started since.
class news_summary : public window::command {
public:
    explicit news_summary(std::shared_ptr<summary> opener) : _opener(std::move(opener)) {}
    void execute(window&) override { _opener->open(summarywindow::opener::new_mail); }

private:
    std::shared_ptr<summary> _opener;
};

class exit : public window::command {
public:
    exit() : command(-28) {}
    void execute(window& source) override;
};

class logoff : public window::command {
public:
    explicit logoff(enginetimer& passes) : _passes(passes) {}
    void execute(window& source) override;

private:
    enginetimer& _passes;
};

class retry : public window::command {
public:
    explicit retry(enginetimer& passes) : _passes(passes) {}
    void execute(window& source) override;

private:
    enginetimer& _passes;
};
} // namespace cmd
