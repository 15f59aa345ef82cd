// Outside Windows there is no conversion service. This stand-in knows US-ASCII and
// ISO-8859-1 and refuses every other code page, which is enough for the header decoder's
// tests and fuzzers to run under the sanitizers.
#include "mailbox/decoding/charset.h"

#include <optional>

namespace {

void append_utf8(std::string& text, unsigned code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::optional<std::string> convert(std::uint32_t codepage, std::string_view bytes)
{
    if (codepage != 20127 && codepage != 28591) return std::nullopt;
    std::string text;
    for (unsigned char b : bytes) append_utf8(text, codepage == 20127 && b >= 0x80 ? 0xFFFD : b);
    return text;
}

} // namespace

bool charset::platform::service()
{
    return true;
}

std::string charset::platform::service_to_utf8(std::uint32_t codepage, std::uint32_t&,
                                               std::string_view bytes)
{
    if (auto text = convert(codepage, bytes)) return *text;
    throw error("conversion refused");
}

std::string charset::platform::codepage_to_utf8(std::uint32_t codepage, std::string_view bytes)
{
    return convert(codepage, bytes).value_or(std::string());
}
