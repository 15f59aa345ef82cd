/*
 * Reads and writes the text form of numbers and tuples. All reading goes through next(), which
 * alone moves the position forward; both get() and all() build on it, so they can be mixed freely
 * on one value.
 */
#include "setting/tuple.h"

#include <climits>
#include <cstdlib>

#include "text/text.h"

namespace {
bool blank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

int setting::to_int(std::string_view text)
{
    // long is 32 bits on Windows and 64 bits elsewhere; saturate where Windows' strtol
    // would, so both read a value alike.
    std::string number(text);
    // strtol needs a terminating NUL, which a string_view does not promise, hence the copy.
    long value = std::strtol(number.c_str(), nullptr, 0);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::string setting::tuple::next()
{
    if (_position >= _value.size()) return {};
    auto start = _position;
    while (start < _value.size() && blank(_value[start])) ++start;
    auto end = _separator ? _value.find(_separator, start) : std::string::npos;
    if (end == std::string::npos) {
        end = _value.size();
        _position = end;
    } else {
        // After a closing separator the position equals the size, so "a," counts as fully read
        // after "a".
        _position = end + 1;
    }
    while (end > start && blank(_value[end - 1])) --end;
    return _value.substr(start, end - start);
}

bool setting::tuple::get(int& target)
{
    auto field = next();
    // Only an empty field counts as missing; "abc" stores 0 and answers true.
    if (field.empty()) return false;
    target = to_int(field);
    return true;
}

bool setting::tuple::get(std::string& target)
{
    auto field = next();
    // Tested before the expansion, so a variable that expands to nothing still replaces the
    // target.
    if (field.empty()) return false;
    target = expand_env(field);
    return true;
}

std::vector<std::string> setting::tuple::all()
{
    std::vector<std::string> fields;
    while (_position < _value.size()) fields.push_back(expand_env(next()));
    return fields;
}

setting::tuple setting::read_tuple(const storage& storage, _str key)
{
    return tuple(storage.read(key));
}

setting::tuple_writer::tuple_writer(int first, char separator)
    : _text(to_text(first)), _separator(separator)
{
}

setting::tuple_writer& setting::tuple_writer::append(std::string_view text)
{
    _text += _separator;
    // The text goes in unescaped: a separator inside it starts a new field for the reader.
    _text += text;
    return *this;
}

setting::tuple_writer& setting::tuple_writer::append(int value)
{
    return append(to_text(value));
}

void setting::write_int(storage& storage, _str key, int value)
{
    storage.write(key, to_text(value));
}
