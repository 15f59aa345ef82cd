/*
 * Packs the mascot's place into one comma-separated value and takes it apart again, with "tray" as
 * a key of its own.
 */
#include "setting/mascotkeys.h"

#include <string>

#include "setting/tuple.h"

setting::mascotkeys setting::mascotkeys::read(const storage& mascot)
{
    mascotkeys keys;
    tuple position = read_tuple(mascot, "position");
    // The order of the fields must match the one in write(). An empty or missing field stays
    // without a value.
    for (auto* field : {&keys.left, &keys.top, &keys.width, &keys.height})
        if (int value; position.get(value)) *field = value;
    position.get(keys.topmost);
    std::string tray = mascot.read("tray");
    keys.tray_saved = !tray.empty();
    tuple(tray).get(keys.tray);
    return keys;
}

void setting::mascotkeys::write(storage& mascot) const
{
    mascot.write("position", tuple_writer(left.value_or(0))
                                 .append(top.value_or(0))
                                 .append(width.value_or(0))
                                 .append(height.value_or(0))
                                 .append(topmost ? 1 : 0));
    // Stored even when 0, so that the next read() sets tray_saved.
    write_int(mascot, "tray", tray ? 1 : 0);
}
