#include "app/connectivity.h"

#include <utility>

connectivity::connectivity(enginetimer& passes, reader read)
    : _passes(passes), _model(passes.engine()), _read(std::move(read)),
      _connected(_read().connected)
{
    _model.offline = !_connected;
}

void connectivity::suspend(window& source)
{
    _asleep = true;
    _waiting = false;
    disarm(source);
    _passes.disarm(source);
    _model.stop(true);
}

void connectivity::resume(window& source)
{
    DWORD const now = GetTickCount();
    if (!_asleep && (_waiting || (_resumed && now - _resumedat < twin))) return;
    _asleep = false;
    _resumed = true;
    _resumedat = now;
    netstate const state = _read();
    _connected = state.connected;
    _model.offline = !_connected;
    if (_connected) {
        fetch(source);
        return;
    }
    _waiting = true;
    arm(source, patience);
}

void connectivity::changed(window& source)
{
    netstate const state = _read();
    bool const was = _connected;
    _connected = state.connected;
    _model.offline = !_connected;
    // Not even loopback: the system did not say, which tells nothing about the connections.
    if (!state.addresses.empty()) _model.disconnect_gone(state.addresses);
    if (_asleep) return;
    // A return fetches only when something failed without it: right after start-up, before
    // the first fetch, it must not cut the first-fetch delay short.
    if (_connected && (_waiting || (!was && failing()))) fetch(source);
}

bool connectivity::failing() const
{
    for (auto const* box = _model.mailboxes; box; box = static_cast<const model::mbox*>(box->next))
        if (box->recent < 0) return true;
    return false;
}

void connectivity::wakeup(window& source)
{
    if (_waiting) fetch(source);
}

void connectivity::fetch(window& source)
{
    _waiting = false;
    disarm(source);
    _passes.pass(source, true);
}
