// The text that names an icon set in the settings: "N,file" is set N of a module file in
// the program's folder, "N" is set N of the program, "" is the program's set 1.
// Portable.
#pragma once

#include <string>
#include <string_view>

struct iconname {
    int number = 1;
    std::string module; // empty: the program itself

    // Read like a settings tuple: an empty number keeps 1, and the rest after the first
    // comma, commas included, is the module file.
    static iconname parse(std::string_view text);
};
