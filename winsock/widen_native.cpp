/*
 * Decodes UTF-8 in one pass, checking each sequence in full before writing it as one UTF-16 unit
 * or a surrogate pair.
 */
#include "winsock/widen.h"

// A byte that does not start a well-formed sequence becomes U+FFFD, as the Windows
// converter does for bytes the code page does not map.
std::u16string widen_ansi(std::string_view text)
{
    std::u16string out;
    auto const* p = reinterpret_cast<unsigned char const*>(text.data());
    auto const* const end = p + text.size();
    while (p < end) {
        unsigned char const lead = *p++;
        int follow = lead < 0x80                   ? 0
                     : lead >= 0xC2 && lead < 0xE0 ? 1
                     : lead >= 0xE0 && lead < 0xF0 ? 2
                     : lead >= 0xF0 && lead < 0xF5 ? 3
                                                   : -1;
        // Also catches a sequence cut off by the end of the text, so p[i] below stays in range.
        if (follow < 0 || end - p < follow) {
            out += u'\xFFFD';
            continue;
        }
        // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 following
        // bytes.
        char32_t c = follow ? lead & (0x3F >> follow) : lead;
        bool ok = true;
        for (int i = 0; i < follow; ++i) {
            if ((p[i] & 0xC0) != 0x80) ok = false;
            c = c << 6 | (p[i] & 0x3F);
        }
        static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
        // Overlong forms fail here: E0 80 80 gives 0, below least[2].
        if (!ok || c < least[follow] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out += u'\xFFFD';
            // Only the lead is consumed, so E2 41 42 yields U+FFFD, then "AB".
            continue;
        }
        p += follow;
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, giving D83D DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}
