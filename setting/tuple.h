// The value grammar: integers as strtol reads them in base 0, and tuples of fields
// separated by commas.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "setting/repository.h"

namespace setting {
// strtol with base 0 ("0x1E" is 30, "017" is 15), stopping at the first character that
// cannot continue the number, saturating at the limits of a 32-bit int; 0 when the text
// does not start with a number.
int to_int(std::string_view text);

// Reads the fields of one value in order. Spaces and tabs around a field do not count;
// an empty or missing field leaves the caller's default in place.
class tuple {
public:
    explicit tuple(std::string value, char separator = ',')
        : _value(std::move(value)), _separator(separator)
    {
    }

    // '\0' means none: the next field runs to the end of the value, commas and all.
    void separator(char separator) { _separator = separator; }
    char separator() const { return _separator; }

    // The next field, possibly empty.
    std::string next();
    // False, and the target untouched, when the field is empty.
    bool get(int& target);
    // The field with its environment variables expanded; an empty field leaves the
    // target untouched and answers false.
    bool get(std::string& target);
    // Every field left, expanded; empty fields between separators stay as empty texts.
    std::vector<std::string> all();

private:
    std::string _value;
    std::size_t _position = 0;
    char _separator;
};

tuple read_tuple(const storage& storage, _str key);

// Builds a tuple value field by field: tuple_writer(a).append(b).append(c).
class tuple_writer {
public:
    explicit tuple_writer(std::string_view first, char separator = ',')
        : _text(first), _separator(separator)
    {
    }
    explicit tuple_writer(int first, char separator = ',');

    tuple_writer& append(std::string_view text);
    tuple_writer& append(int value);

    const std::string& text() const { return _text; }
    operator std::string_view() const { return _text; }

private:
    std::string _text;
    char _separator;
};

void write_int(storage& storage, _str key, int value);
} // namespace setting
