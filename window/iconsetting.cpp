/*
 * Loads the icon set named by the stored "icon" tuple; an exception on the way leads to the
 * fallback set.
 */
#include "window/iconsetting.h"

#include <string>

#include "setting/tuple.h"

mascoticon loadiconsetting()
{
    try {
        setting::tuple value = setting::read_tuple(*setting::preferences(), "icon");
        // The tuple is read front to back, so both mascot fields must be passed before the set
        // number.
        value.next(); // size
        value.next(); // transparency
        int number = 1;
        value.get(number);
        value.separator('\0');
        std::string module;
        value.get(module);
        return mascoticon::load(iconmodule::load(module), number);
    } catch (...) {
    }
    return mascoticon::load(iconmodule(), 1);
}
