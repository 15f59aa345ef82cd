// Menu item pictures for commands. The menu's owner draws them (HBMMENU_CALLBACK): a bitmap
// the menu draws itself loses the icon's transparency, and Wine widens only the items that
// carry a picture while it moves the text of every item past the widest one, so every item
// gets the same callback picture and the ones without an icon draw nothing.
#pragma once

#include <windows.h>

// Icon `number` at the small-icon size of a monitor of `dots` DPI: n > 0 the program's icon
// resource n, -n icon resource n of the system's shell32.dll. The caller owns the icon. Null
// when it cannot be loaded.
HICON menuicon(int number, UINT dots);

// The place a picture takes at `dots`: the small-icon size and a gap before the text.
SIZE menuiconroom(UINT dots);

// Draws `icon` (null: nothing), as made for `dots`, at the left of the picture place the menu
// hands its owner, centred in its height.
void drawmenuicon(const DRAWITEMSTRUCT& item, HICON icon, UINT dots);
