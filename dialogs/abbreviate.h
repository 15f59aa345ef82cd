// Stored file paths and command lines that survive a move to another machine: the values of
// well-known folder variables inside a text are replaced by references such as
// "%ProgramFiles%", which reading expands again.
#pragma once

#include <string>
#include <string_view>

// What the replacement needs of the platform: the variables' values and the ANSI code page's
// rules for characters and case.
class path_rules {
public:
    virtual ~path_rules() = default;
    // The reference ("%SystemRoot%") with its variable expanded; itself when undefined.
    virtual std::string expand(std::string_view reference) const = 0;
    // Whether the byte starts a double-byte character, whose second byte must never begin a
    // match.
    virtual bool lead(unsigned char byte) const = 0;
    // Whether two texts of the same length are equal ignoring case.
    virtual bool same(std::string_view a, std::string_view b) const = 0;
};

// The rules of the system the program runs on.
const path_rules& system_path_rules();

// The text with every occurrence of each folder value, matched ignoring case anywhere in it,
// replaced by its reference; the folders are tried from the most specific common ones to the
// system drive.
std::string abbreviate_path(std::string_view text, const path_rules& rules = system_path_rules());
