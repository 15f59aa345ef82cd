// The values of "(preferences)" with their defaults: the delay before the first fetch, the
// summary window, the balloon and the icon set. The engine, the windows and the settings
// dialog read and write them through this one struct.
#pragma once

#include <optional>
#include <string>

#include "setting/repository.h"

namespace setting {
struct preferencekeys {
    // "delay": seconds from start-up to the first fetch.
    int delay = 0;

    // "summary": seconds the summary window stays (0 or less keeps it open), whether it
    // opens by itself on new mail (non-zero), its transparency in percent while inactive.
    int summary_time = 3;
    int summary_show = 0;
    int summary_transparency = 0;

    // "balloon": seconds a balloon stays and gathers fetch results, subject lines listed
    // per mailbox. A new user sees subjects; a written 0 keeps the balloon to the counts.
    int balloon_time = 10;
    int balloon_lines = 3;

    // "icon": the mascot's size in pixels at 96 DPI, its transparency in percent, then the
    // icon set's number and its module file (expanded). The size is kept as the text the
    // dialog writes as typed; empty means the icon set's own size.
    std::string icon_size;
    int icon_transparency = 0;
    int icon_number = 1;
    std::string icon_module;
    // Number and module as one text, as the icon dialog edits them: the rest of the value
    // after the transparency, expanded; empty for the program's own set.
    std::string icon_set;

    std::optional<int> icon_pixels() const;

    // Every field the file does not give, or gives empty, keeps its default.
    static preferencekeys read(const storage& preferences);
    // Writes all four values; each one only when its text changed.
    void write(storage& preferences) const;
};
} // namespace setting
