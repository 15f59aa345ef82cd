// Host names from anywhere: the result is ASCII, keeps the number of labels, and names
// that were ASCII already come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "winsock/winsock.h"

namespace {
void check(std::string const& ascii, std::size_t dots)
{
    std::size_t found = 0;
    for (char c : ascii) {
        if (static_cast<unsigned char>(c) >= 0x80) std::abort();
        found += c == '.';
    }
    if (found != dots) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view const narrow(reinterpret_cast<char const*>(data), size);
    std::u16string wide;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        wide += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    std::size_t dots = 0;
    for (char16_t c : wide) dots += c == u'.';
    try {
        check(winsock::idn(wide), dots);
        std::string const ascii = winsock::idn(narrow);
        std::size_t narrow_dots = 0;
        for (char c : narrow) narrow_dots += c == '.';
        check(ascii, narrow_dots);
        bool plain = true;
        for (unsigned char c : narrow) plain = plain && c < 0x80;
        if (plain && ascii != narrow) std::abort();
    } catch (winsock::error const&) {
    }
    return 0;
}
