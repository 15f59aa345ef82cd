/*
 * Loads string resources as ANSI text, formats them and converts between code pages. The
 * formatting functions and load_list get their text from load_text, whose loop, like that of
 * format_text_v, adds 512 bytes to the buffer until the result clearly fits. The two conversions
 * ask for the length first and convert in a second call. A missing resource or a failed conversion
 * gives an empty string, not an exception.
 */
#include "text/win32.h"

#include <shlwapi.h>

#include <climits>
#include <cstdarg>

std::string load_text(HINSTANCE module, UINT id)
{
    // LoadStringA cuts without telling; a text that comes near the end of the buffer may
    // have been cut (a double-byte character takes two), so load it again with more room.
    std::string buffer(512, '\0');
    for (;;) {
        int length = LoadStringA(module, id, buffer.data(), buffer.size());
        if (length <= 0) return {};
        // With 512 bytes, a length of 254 is accepted (255 < 256), while 255 leads to another
        // round with 1024.
        if (static_cast<std::size_t>(length) + 1 < buffer.size() / 2) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() + 512);
    }
}

std::string format_text_v(HINSTANCE module, UINT id, va_list args)
{
    std::string format = load_text(module, id);
    std::string buffer(512, '\0');
    for (;;) {
        va_list copy;
        // Formatting uses up the argument list, so each round reads a fresh copy and args stays
        // usable for the next.
        va_copy(copy, args);
        int result = wvnsprintfA(buffer.data(), buffer.size(), format.c_str(), copy);
        va_end(copy);
        // A cut result is reported as a failure, with the buffer filled up.
        int length = result >= 0 ? result : std::char_traits<char>::length(buffer.c_str());
        if (length < 1) return format;
        if (static_cast<std::size_t>(length) + 1 < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() + 512);
    }
}

std::string format_text(HINSTANCE module, UINT id, ...)
{
    va_list args;
    va_start(args, id);
    std::string text = format_text_v(module, id, args);
    va_end(args);
    return text;
}

std::vector<std::string> load_list(UINT id)
{
    std::string text = load_text(GetModuleHandleA(nullptr), id);
    std::vector<std::string> list;
    if (text.size() < 2) return list;
    // The last character is the separator, so find always succeeds and start ends exactly at
    // text.size(): "a||b|" gives "a", "" and "b".
    char separator = text.back();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(separator, start);
        list.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return list;
}

std::wstring to_wide(std::string_view text, UINT codepage)
{
    // The API takes the length as an int and rejects zero. Passing it explicitly also converts
    // embedded NULs and adds no terminator.
    if (text.empty() || text.size() > INT_MAX) return {};
    int length = MultiByteToWideChar(codepage, 0, text.data(), text.size(), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(length, L'\0');
    length = MultiByteToWideChar(codepage, 0, text.data(), text.size(), wide.data(), length);
    wide.resize(length > 0 ? length : 0);
    return wide;
}

std::string to_narrow(std::wstring_view text, UINT codepage)
{
    if (text.empty() || text.size() > INT_MAX) return {};
    int length =
        WideCharToMultiByte(codepage, 0, text.data(), text.size(), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string narrow(length, '\0');
    length = WideCharToMultiByte(codepage, 0, text.data(), text.size(), narrow.data(), length,
                                 nullptr, nullptr);
    narrow.resize(length > 0 ? length : 0);
    return narrow;
}
