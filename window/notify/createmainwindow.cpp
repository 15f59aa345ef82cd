/*
 * Creates the mascot window, registers its commands and greets a first start. The commands receive
 * a general window and cast it to iconwindow, so on another kind of window their execute does
 * nothing.
 */
#include "window/notify/createmainwindow.h"

#include "resources/commands.h"
#include "resources/resource.h"
#include "setting/mascotkeys.h"
#include "setting/repository.h"
#include "text/win32.h"

namespace {
// Asks the system for the window's current style, so no separate flag has to be kept in step.
bool topmost(HWND hwnd)
{
    return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}
} // namespace

void cmd::trayicon::execute(window& source)
{
    if (auto* icon = dynamic_cast<iconwindow*>(&source)) icon->settray(!icon->traymode());
}

UINT cmd::trayicon::state(window& source)
{
    auto* icon = dynamic_cast<iconwindow*>(&source);
    return icon && icon->traymode() ? checked : 0;
}

void cmd::alwaysontop::execute(window& source)
{
    auto* icon = dynamic_cast<iconwindow*>(&source);
    // The helper above reads the present state and its negation is passed on, which makes the
    // command a toggle.
    if (icon && !icon->traymode()) icon->topmost(!topmost(icon->hwnd()));
}

UINT cmd::alwaysontop::state(window& source)
{
    auto* icon = dynamic_cast<iconwindow*>(&source);
    // Matches execute, which ignores the command in tray mode.
    if (!icon || icon->traymode()) return disabled;
    return topmost(icon->hwnd()) ? checked : 0;
}

void cmd::about::execute(window& source)
{
    auto* icon = dynamic_cast<iconwindow*>(&source);
    if (!icon) return;
    // A null name yields the module of the running executable, from which both strings are loaded.
    HINSTANCE module = GetModuleHandleW(nullptr);
    icon->balloon(to_wide(load_text(module, IDS_NOTICE)), 10,
                  to_wide(load_text(module, IDS_VERSION)), 0);
}

std::unique_ptr<mascotwindow> createmainwindow()
{
    auto main = std::make_unique<mascotwindow>();
    main->addcommand(CMD_TRAYICON, std::make_shared<cmd::trayicon>());
    main->addcommand(CMD_TOPMOST, std::make_shared<cmd::alwaysontop>());
    // Must be registered before the greeting below, which issues this command by its number.
    main->addcommand(CMD_ABOUT, std::make_shared<cmd::about>());
    // Nothing was ever saved: a first start.
    if (!setting::mascotkeys::read(*setting::special("mascot")).tray_saved)
        main->oncommand(CMD_ABOUT);
    return main;
}
