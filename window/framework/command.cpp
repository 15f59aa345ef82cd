#include <algorithm>

#include "window/framework/dpi.h"
#include "window/framework/menuicon.h"
#include "window/framework/window.h"

UINT window::command::state(window&)
{
    return 0;
}

void window::addcommand(int id, std::shared_ptr<command> cmd)
{
    auto found = std::find_if(_commands.begin(), _commands.end(),
                              [id](const entry& e) { return e.id == id; });
    if (found != _commands.end()) {
        found->cmd = std::move(cmd);
    } else {
        _commands.push_back({id, std::move(cmd)});
    }
}

namespace {
window::command* find(const std::vector<window::entry>& table, int id)
{
    auto found = std::find_if(table.begin(), table.end(),
                              [id](const window::entry& e) { return e.id == id && e.cmd; });
    return found != table.end() ? found->cmd.get() : nullptr;
}
} // namespace

void window::oncommand(int id)
{
    // Keep the command alive even if it replaces itself in the table while it runs.
    auto found = std::find_if(_commands.begin(), _commands.end(),
                              [id](const entry& e) { return e.id == id; });
    if (found == _commands.end() || !found->cmd) return;
    std::shared_ptr<command> cmd = found->cmd;
    if (cmd->state(*this) & command::disabled) return;
    cmd->execute(*this);
}

void window::updatemenu(HMENU menu)
{
    constexpr UINT state_bits = command::disabled | command::checked | command::highlighted;
    UINT dots = dpi::of(_hwnd);
    for (int position = GetMenuItemCount(menu) - 1; position >= 0; --position) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_STATE | MIIM_BITMAP | MIIM_FTYPE;
        if (!GetMenuItemInfoW(menu, position, TRUE, &item) || (item.fType & MFT_SEPARATOR))
            continue;
        item.fMask = MIIM_BITMAP;
        item.hbmpItem = HBMMENU_CALLBACK;
        if (command* cmd = find(_commands, static_cast<int>(item.wID))) {
            auto picture = std::find_if(_menuicons.begin(), _menuicons.end(),
                                        [&](const menupicture& p) { return p.id == item.wID; });
            if (cmd->icon() != 0 && (picture == _menuicons.end() || picture->dots != dots)) {
                if (HICON icon = menuicon(cmd->icon(), dots)) {
                    if (picture != _menuicons.end())
                        *picture = {item.wID, dots, win32::icon(icon)};
                    else
                        _menuicons.push_back({item.wID, dots, win32::icon(icon)});
                }
            }
            item.fMask |= MIIM_STATE;
            item.fState = (item.fState & ~state_bits) | (cmd->state(*this) & state_bits);
        }
        SetMenuItemInfoW(menu, position, TRUE, &item);
    }
}

void window::drawmenu(const DRAWITEMSTRUCT& item) const
{
    auto picture = std::find_if(_menuicons.begin(), _menuicons.end(),
                                [&](const menupicture& p) { return p.id == item.itemID; });
    if (picture != _menuicons.end()) drawmenuicon(item, picture->icon.get(), picture->dots);
}

bool window::popup(HMENU menu, LPARAM position)
{
    updatemenu(menu);
    int x = static_cast<short>(LOWORD(position));
    int y = static_cast<short>(HIWORD(position));
    auto chosen = static_cast<UINT>(
        TrackPopupMenuEx(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y, hwnd(), nullptr));
    // A menu tracked from a notification icon closes properly only once its owner has
    // received a message.
    PostMessageW(hwnd(), WM_NULL, 0, 0);
    if (!chosen) return false;
    PostMessageW(hwnd(), WM_COMMAND, MAKEWPARAM(0, chosen), 0);
    return true;
}
