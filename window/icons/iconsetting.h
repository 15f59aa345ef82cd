// The icon set the user chose: the "icon" value of "(preferences)" holds size and
// transparency (the mascot's), then the set number and the module file.
#pragma once

#include "window/icons/mascoticon.h"

// The chosen set, or the program's set 1 when that one is missing or malformed.
mascoticon loadiconsetting();
