/*
 * Splits a set's name at its first comma into number and module file.
 */
#include "window/icons/iconname.h"

#include "setting/tuple.h"

iconname iconname::parse(std::string_view text)
{
    setting::tuple fields{std::string(text)};
    iconname name;
    fields.get(name.number);
    // Without the comma as separator, next() takes the rest whole.
    fields.separator('\0');
    name.module = fields.next();
    return name;
}
