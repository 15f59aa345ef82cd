/*
 * Turns commands into calls on the shared engine; exit instead posts the quit message that ends
 * the message loop with code 0.
 */
#include "app/commands.h"

void cmd::fetch::execute(window& source)
{
    _model.fetch(source, true);
}

UINT cmd::fetch::state(window&)
{
    return _model.running != 0 ? disabled : 0;
}

void cmd::summary::execute(window&)
{
    // Assignment alone would build the new window before destroying the old.
    _window.reset();
    _window = std::make_unique<summarywindow>(_model.mailboxes);
}

UINT cmd::summary::state(window&)
{
    return _model.running != 0 ? disabled : 0;
}

void cmd::exit::execute(window&)
{
    PostQuitMessage(0);
}

void cmd::logoff::execute(window& source)
{
    _model.disarm(source);
    _model.stop(true);
}

void cmd::retry::execute(window& source)
{
    _model.fetch(source, false);
}
