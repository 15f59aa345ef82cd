// A mailbox's new-mail sound: a sound file or the name of a system sound event.
#pragma once

#include <string>
#include <string_view>

// How the sound is looked up when it is played.
enum class sound_lookup {
    // A system sound event name ("MailBeep").
    alias,
    // A file: the sound has a folder and an extension.
    file,
    // A bare name with an extension: an event name such as "Notification.Mail" as well as a
    // file name such as "ding.wav", so the system's event list is tried first.
    alias_or_file,
};

// The lookup for a sound text in the ANSI code page: the extension is the part from the last
// "." of the last path component, unless a space follows that dot.
sound_lookup lookup_of(std::string_view sound);

// Starts playing the sound and returns at once; an empty or failing sound is ignored.
// Windows only.
void play_sound(std::string const& sound);
