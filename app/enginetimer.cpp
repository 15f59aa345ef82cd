/*
 * Keeps the window of a pass before fetching, because arm dereferences it and disarm tests it.
 */
#include "app/enginetimer.h"

void enginetimer::pass(window& source, bool force)
{
    _target = &source;
    _model.fetch(*this, force);
}

void enginetimer::arm(std::uint32_t ms)
{
    window::timer::arm(*_target, ms);
}

void enginetimer::disarm() noexcept
{
    if (_target) window::timer::disarm(*_target);
}
