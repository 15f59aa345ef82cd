/*
 * Reads the preferences and loads the set they name; only exceptions of the fallback load reach
 * the caller.
 */
#include "window/icons/iconsetting.h"

#include "setting/preferencekeys.h"

mascoticon loadiconsetting()
{
    try {
        auto keys = setting::preferencekeys::read(*setting::preferences());
        return mascoticon::load(iconmodule::load(keys.icon_module), keys.icon_number);
    } catch (...) {
    }
    return mascoticon::load(iconmodule(), 1);
}
