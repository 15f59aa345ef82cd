#include <gtest/gtest.h>

#include "mailbox/engine/sound.h"

TEST(sound, lookup)
{
    struct {
        char const* sound;
        sound_lookup lookup;
    } const cases[] = {
        {"MailBeep", sound_lookup::alias},
        {"SystemNotification", sound_lookup::alias},
        {"C:\\Windows\\Media\\ding.wav", sound_lookup::file},
        {"C:/sounds/ding.wav", sound_lookup::file},
        {"C:\\Program Files\\My Sounds\\new mail.wav", sound_lookup::file},
        {"\\\\server\\share\\ding.wav", sound_lookup::file},
        // The dot belongs to a folder, not to the file.
        {"C:\\sounds.d\\ding", sound_lookup::alias},
        // A space after the last dot: no extension.
        {"C:\\x.y z", sound_lookup::alias},
        // Event names of newer systems carry a dot; bare file names look the same.
        {"Notification.Mail", sound_lookup::alias_or_file},
        {"ding.wav", sound_lookup::alias_or_file},
    };
    for (auto& c : cases) EXPECT_EQ(lookup_of(c.sound), c.lookup) << c.sound;
}
