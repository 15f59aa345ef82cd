/*
 * Decides how a sound text is looked up in one scan from left to right, where a later separator or
 * space cancels an earlier dot.
 */
#include "mailbox/engine/sound.h"

#include "text/text.h"

sound_lookup lookup_of(std::string_view sound)
{
    bool extension = false;
    bool folder = false;
    for (std::size_t i = 0; i < sound.size(); ++i) {
        char c = sound[i];
        if (c == '\\' || c == '/' || c == ':') {
            folder = true;
            extension = false;
        } else if (c == ' ') {
            extension = false;
        } else if (c == '.') {
            extension = true;
        } else if (text::leadbyte(static_cast<unsigned char>(c))) {
            // Skips the trail byte, which in some double-byte code pages equals a backslash.
            ++i;
        }
    }
    if (!extension) return sound_lookup::alias;
    return folder ? sound_lookup::file : sound_lookup::alias_or_file;
}
