#include "mailbox/engine/sound.h"

// The native build has no sound device: nothing plays.
void play_sound(std::string const&) {}
