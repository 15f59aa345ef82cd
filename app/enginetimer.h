// The engine's passes on the main thread: the window framework's timer, armed on the window
// of the last pass, is the engine's pass_timer, and its expiry the next scheduling pass.
#pragma once

#include <cstdint>

#include "mailbox/engine/model.h"
#include "window/framework/window.h"

class enginetimer : public window::timer, public pass_timer {
public:
    // The engine must outlive this object.
    explicit enginetimer(model& engine) : _model(engine) {}

    // A scheduling pass whose next one is timed on `source`; `force` as in model::fetch.
    void pass(window& source, bool force);
    void wakeup(window& source) override { pass(source, false); }

    using window::timer::arm;
    using window::timer::disarm;
    void arm(std::uint32_t ms) override;
    void disarm() noexcept override;

    model& engine() const noexcept { return _model; }

private:
    model& _model;
    window* _target = nullptr;
};
