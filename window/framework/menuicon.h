// Menu item pictures for commands.
#pragma once

#include <windows.h>

// A new 32-bit bitmap of the system's small-icon size showing icon `number`: n > 0 the
// program's icon resource n, -n icon resource n of the system's shell32.dll. The caller
// owns the bitmap. Null when the icon cannot be loaded.
HBITMAP menuicon(int number);
