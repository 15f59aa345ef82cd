/*
 * Turns each three bytes into four Base64 letters, and padded text back into bytes. Both
 * directions share one table: encoding indexes it and swaps values 62 and 63 by form, decoding
 * searches it. Decoding therefore refuses the substitute letters of the other forms.
 */
#include "text/base64.h"

namespace {
constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

char letter(unsigned value, text::base64_form form)
{
    // Callers shift without masking, so bits of earlier letters may still stand above the low six.
    value &= 63;
    if (form == text::base64_form::url && value >= 62) return value == 62 ? '-' : '_';
    return value == 63 && form == text::base64_form::mailbox_name ? ',' : alphabet[value];
}
} // namespace

int text::base64_letter(char c)
{
    auto const position = alphabet.find(c);
    return position == alphabet.npos ? -1 : static_cast<int>(position);
}

std::string text::base64(std::string_view bytes, base64_form form)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t at = 0;
    for (; at + 3 <= bytes.size(); at += 3) {
        // Without the unsigned casts a byte from 0x80 up could sign-extend over its neighbours'
        // bits.
        unsigned const bits = static_cast<unsigned char>(bytes[at]) << 16 |
                              static_cast<unsigned char>(bytes[at + 1]) << 8 |
                              static_cast<unsigned char>(bytes[at + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) text += letter(bits >> shift, form);
    }
    if (auto const rest = bytes.size() - at) {
        // Missing bytes count as zero bits: "f" is 0x66, which gives 25 and 32, so "Zg".
        unsigned bits = static_cast<unsigned char>(bytes[at]) << 16;
        if (rest == 2) bits |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        text += letter(bits >> 18, form);
        text += letter(bits >> 12, form);
        if (rest == 2) text += letter(bits >> 6, form);
        if (form == base64_form::padded) text.append(3 - rest, '=');
    }
    return text;
}

std::optional<std::string> text::unbase64(std::string_view text)
{
    // This also keeps the reads up to i + 3 inside the text.
    if (text.size() % 4) return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int const a = base64_letter(text[i]), b = base64_letter(text[i + 1]);
        int const c = base64_letter(text[i + 2]), d = base64_letter(text[i + 3]);
        bool const last = i + 4 == text.size();
        if (a < 0 || b < 0) return std::nullopt;
        bytes += static_cast<char>(a << 2 | b >> 4);
        // Padding and stray characters both give -1; only "==" ending the whole text passes, so
        // "Zm=v" is refused.
        if (c < 0) {
            if (!last || text[i + 2] != '=' || text[i + 3] != '=') return std::nullopt;
            break;
        }
        bytes += static_cast<char>((b & 0xF) << 4 | c >> 2);
        if (d < 0) {
            if (!last || text[i + 3] != '=') return std::nullopt;
            break;
        }
        bytes += static_cast<char>((c & 0x3) << 6 | d);
    }
    return bytes;
}
