#include "text/win32error.h"
#include "window/framework/window.h"

namespace {
UINT_PTR id_of(const window::timer* timer)
{
    return reinterpret_cast<UINT_PTR>(timer);
}
} // namespace

window::timer::~timer()
{
    if (_duration) KillTimer(_target, id_of(this));
}

void window::timer::arm(window& target, UINT ms)
{
    if (ms == 0) {
        disarm(target);
        return;
    }
    // Without a window SetTimer would make a thread timer with an id of its own choosing,
    // and the callback would take that id for this object's address.
    if (!target.hwnd()) throw win32::error(ERROR_INVALID_WINDOW_HANDLE);
    if (_duration && _target != target.hwnd()) KillTimer(_target, id_of(this));
    _duration = 0;
    _target = target.hwnd();
    if (!SetTimer(_target, id_of(this), ms, procedure)) throw win32::error();
    _duration = ms;
    _start = GetTickCount();
}

void window::timer::disarm(window& target) noexcept
{
    _duration = 0;
    if (_target) KillTimer(_target, id_of(this));
    if (target.hwnd() && target.hwnd() != _target) KillTimer(target.hwnd(), id_of(this));
}

void window::timer::elapse(HWND native, DWORD now)
{
    if (!_duration) return;
    // Unsigned arithmetic: right across the wrap of the 49-day tick counter.
    DWORD elapsed = now - _start;
    if (elapsed < _duration) {
        if (!SetTimer(native, id_of(this), _duration - elapsed, procedure)) throw win32::error();
        return;
    }
    _duration = 0;
    KillTimer(native, id_of(this));
    if (auto owner = reinterpret_cast<window*>(GetWindowLongPtrW(native, GWLP_USERDATA))) {
        wakeup(*owner);
    }
}

void CALLBACK window::timer::procedure(HWND native, UINT, UINT_PTR id, DWORD now)
{
    try {
        reinterpret_cast<timer*>(id)->elapse(native, now);
    } catch (...) {
        // Like a window procedure, a timer callback must not let an exception unwind
        // through the system's dispatcher.
    }
}
