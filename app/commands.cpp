/*
 * Forwards commands to the engine and its timer; fetch and summary report themselves disabled
 * during a pass.
 */
#include "app/commands.h"

void cmd::fetch::execute(window& source)
{
    _passes.pass(source, true);
}

UINT cmd::fetch::state(window&)
{
    return _passes.engine().running != 0 ? disabled : 0;
}

void cmd::summary::execute(window&)
{
    open(summarywindow::opener::user);
}

void cmd::summary::open(summarywindow::opener who)
{
    // Destroys the old window first; assignment alone would build the new one while the old still
    // existed.
    _window.reset();
    _window = std::make_unique<summarywindow>(_model.snapshots(), who);
}

UINT cmd::summary::state(window&)
{
    return _model.running != 0 ? disabled : 0;
}

void cmd::exit::execute(window&)
{
    // Quit code 0 ends the program, whereas 1 would rebuild the cycle.
    PostQuitMessage(0);
}

void cmd::logoff::execute(window& source)
{
    _passes.disarm(source);
    _passes.engine().stop(true);
}

void cmd::retry::execute(window& source)
{
    _passes.pass(source, false);
}
