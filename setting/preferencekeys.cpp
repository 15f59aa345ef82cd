/*
 * Turns four settings values into one struct and back. Reading starts from the struct's defaults
 * and takes the fields of each value one after another, so the order of the get calls is the file
 * format, and writing must put the fields down in that same order.
 */
#include "setting/preferencekeys.h"

#include "setting/tuple.h"

std::optional<int> setting::preferencekeys::icon_pixels() const
{
    if (icon_size.empty()) return std::nullopt;
    return to_int(icon_size);
}

setting::preferencekeys setting::preferencekeys::read(const storage& preferences)
{
    preferencekeys keys;
    read_tuple(preferences, "delay").get(keys.delay);

    tuple summary = read_tuple(preferences, "summary");
    summary.get(keys.summary_time);
    summary.get(keys.summary_show);
    summary.get(keys.summary_transparency);

    tuple balloon = read_tuple(preferences, "balloon");
    balloon.get(keys.balloon_time);
    balloon.get(keys.balloon_lines);

    std::string icon_value = preferences.read("icon");
    tuple icon(icon_value);
    keys.icon_size = icon.next();
    icon.get(keys.icon_transparency);
    // Read twice over: the icon dialog keeps number and module as one text, the icon set
    // loader as two fields, each expanded once.
    tuple set = icon;
    icon.get(keys.icon_number);
    icon.separator('\0');
    icon.get(keys.icon_module);
    set.separator('\0');
    set.get(keys.icon_set);
    return keys;
}

void setting::preferencekeys::write(storage& preferences) const
{
    tuple_writer icon(icon_size);
    icon.append(icon_transparency);
    // Of the set's three fields only icon_set reaches the file: a change to icon_number or
    // icon_module alone is lost. An empty set adds no field, so the next read keeps number 1.
    if (!icon_set.empty()) icon.append(icon_set);
    preferences.write("icon", icon);
    preferences.write("balloon", tuple_writer(balloon_time).append(balloon_lines));
    preferences.write(
        "summary",
        tuple_writer(summary_time).append(summary_show ? 1 : 0).append(summary_transparency));
    write_int(preferences, "delay", delay);
}
