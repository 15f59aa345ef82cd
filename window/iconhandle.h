// Owner of an icon handle made by LoadImage or CopyIcon.
#pragma once

#include <windows.h>

#include "text/win32error.h"

struct icon_destroyer {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
using iconhandle = win32::unique<HICON, icon_destroyer>;
