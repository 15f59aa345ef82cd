/*
 * Plays a sound through PlaySoundA, with the flags chosen by lookup_of.
 */
#include "mailbox/engine/sound.h"

#include <windows.h>

#include <mmsystem.h>

void play_sound(std::string const& sound)
{
    if (sound.empty()) return;
    // Without SND_NODEFAULT, a sound that is not found would be replaced by the system's default
    // sound.
    DWORD flags = SND_ASYNC | SND_NODEFAULT | SND_NOWAIT;
    switch (lookup_of(sound)) {
    case sound_lookup::alias:
        flags |= SND_ALIAS;
        break;
    case sound_lookup::file:
        flags |= SND_FILENAME;
        break;
    case sound_lookup::alias_or_file:
        break; // neither flag: the event list, then a file
    }
    PlaySoundA(sound.c_str(), nullptr, flags);
}
