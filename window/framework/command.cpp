/*
 * Ties menu items to command objects by id: the table that addcommand fills decides what oncommand
 * runs and how updatemenu shows each item. Hidden items are taken out of the menu and kept in
 * _held; the next updatemenu puts them back before it asks the commands again. Icons are cached
 * with the DPI they were made for, and drawmenu paints them from there. popup updates the menu
 * before it opens.
 */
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
// An entry with a null command counts as none. The pointer is borrowed and lasts only while a
// shared_ptr still holds the command.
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
    // Asked again here, since the state may have changed after the menu was last updated.
    if (cmd->state(*this) & (command::disabled | command::hidden)) return;
    cmd->execute(*this);
}

void window::updatemenu(HMENU menu)
{
    constexpr UINT state_bits = command::disabled | command::checked | command::highlighted;
    // Put back top down, each item then finds the ones above it where they were.
    for (auto it = _held.rbegin(); it != _held.rend(); ++it) {
        if (it->menu != menu) continue;
        // The text moved with its entry into _held, so the pointer taken in hold may be stale.
        it->item.dwTypeData = it->text.data();
        InsertMenuItemW(menu, it->position, TRUE, &it->item);
    }
    std::erase_if(_held, [menu](const held& h) { return h.menu == menu; });
    UINT dots = dpi::of(_hwnd);
    // Bottom up, so that removing an item leaves the positions still to visit unchanged. Hiding
    // items 5 and 2 holds 5 first, then 2; the reversed walk above inserts 2, then 5.
    for (int position = GetMenuItemCount(menu) - 1; position >= 0; --position) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_STATE | MIIM_BITMAP | MIIM_FTYPE;
        if (!GetMenuItemInfoW(menu, position, TRUE, &item) || (item.fType & MFT_SEPARATOR))
            continue;
        item.fMask = MIIM_BITMAP;
        item.hbmpItem = HBMMENU_CALLBACK;
        if (command* cmd = find(_commands, static_cast<int>(item.wID))) {
            UINT const state = cmd->state(*this);
            if (state & command::hidden) {
                hold(menu, position);
                continue;
            }
            auto picture = std::find_if(_menuicons.begin(), _menuicons.end(),
                                        [&](const menupicture& p) { return p.id == item.wID; });
            // A failed load keeps the old picture, which drawmenu still draws at its own DPI.
            if (cmd->icon() != 0 && (picture == _menuicons.end() || picture->dots != dots)) {
                if (HICON icon = menuicon(cmd->icon(), dots)) {
                    if (picture != _menuicons.end())
                        *picture = {item.wID, dots, win32::icon(icon)};
                    else
                        _menuicons.push_back({item.wID, dots, win32::icon(icon)});
                }
            }
            item.fMask |= MIIM_STATE;
            // Replaces only the bits a command controls; others, such as the default-item mark,
            // survive.
            item.fState = (item.fState & ~state_bits) | (state & state_bits);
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

void window::hold(HMENU menu, int position)
{
    held h{menu, position, {}, {}};
    h.item.cbSize = sizeof h.item;
    h.item.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_BITMAP | MIIM_STRING;
    // Without a buffer this call yields only the text length. The second call must count the
    // terminator too, so a text of 4 characters asks with cch 5. If either fails, the item stays
    // in the menu.
    if (!GetMenuItemInfoW(menu, position, TRUE, &h.item)) return;
    h.text.resize(h.item.cch);
    ++h.item.cch;
    h.item.dwTypeData = h.text.data();
    if (!GetMenuItemInfoW(menu, position, TRUE, &h.item)) return;
    if (!RemoveMenu(menu, position, MF_BYPOSITION)) return;
    _held.push_back(std::move(h));
}

bool window::popup(HMENU menu, LPARAM position)
{
    updatemenu(menu);
    // Screen coordinates are signed: left of the primary monitor, a low word of 65436 means -100.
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
