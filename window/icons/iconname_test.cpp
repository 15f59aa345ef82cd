/*
 * Runs iconname::parse over a table of names and compares both resulting fields.
 */
#include <gtest/gtest.h>

#include "window/icons/iconname.h"

TEST(iconname, number_and_module)
{
    // Blanks around a field are dropped but inner ones stay, "0x10" is read as hexadecimal, and a
    // missing number leaves 1.
    struct row {
        const char* text;
        int number;
        const char* module;
    } rows[] = {
        {"", 1, ""},
        {"2", 2, ""},
        {"1,name.dll", 1, "name.dll"},
        {",name.dll", 1, "name.dll"},
        {" 3 , my, icons.dll ", 3, "my, icons.dll"},
        {"0x10,a.ico", 16, "a.ico"},
        {"4,", 4, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        iconname name = iconname::parse(r.text);
        EXPECT_EQ(name.number, r.number);
        EXPECT_EQ(name.module, r.module);
    }
}
