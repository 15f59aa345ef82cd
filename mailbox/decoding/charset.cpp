#include "mailbox/decoding/charset.h"

#include "text/ascii.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}();

constexpr charset::entry names[] = {
#include "mailbox/decoding/charset_table.inc"
};

// "WINDOWS-1252", "CP932", "X-CP50220": the number is the code page.
std::uint32_t numbered(std::string_view name)
{
    std::size_t digits = 0;
    while (digits < name.size() && name[name.size() - 1 - digits] >= '0' &&
           name[name.size() - 1 - digits] <= '9')
        ++digits;
    if (digits == 0) return 0;
    std::string_view const prefix = name.substr(0, name.size() - digits);
    if (prefix != "WINDOWS-" && prefix != "CP" && prefix != "X-CP") return 0;
    std::uint64_t value = 0;
    for (char c : name.substr(name.size() - digits)) {
        value = value * 10 + (c - '0');
        if (value > 0xFFFFFFFFu) return 0;
    }
    return static_cast<std::uint32_t>(value);
}

// Windows carries the ISO-2022-JP shift from one call of the conversion service to the next
// in the mode word; Wine's service forgets it, so a Subject split into two encoded words in
// the middle of a kanji run would turn to garbage there. For these code pages the mode word
// instead holds the escape sequence of the last character set designated (the bytes after
// ESC, first byte lowest), and each call starts by designating it again.
bool iso2022jp(std::uint32_t codepage)
{
    return codepage >= 50220 && codepage <= 50222;
}

std::string resume(std::uint32_t mode)
{
    std::string escape;
    for (; mode & 0xFF; mode >>= 8) escape += static_cast<char>(mode & 0xFF);
    return escape.empty() ? escape : '\x1b' + escape;
}

bool final_byte(char c)
{
    return c >= 0x40 && c <= 0x7E;
}

std::uint32_t last_designation(std::string_view bytes, std::uint32_t mode)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\x1b') continue;
        std::string_view const rest = bytes.substr(i + 1);
        std::size_t length = 0;
        if (rest.size() >= 3 && rest.starts_with("$(") && final_byte(rest[2]))
            length = 3; // ESC $ ( F: a two-byte set such as JIS X 0212
        else if (rest.size() >= 2 && (rest[0] == '(' || rest[0] == '$') && final_byte(rest[1]))
            length = 2; // ESC ( F, ESC $ F: ASCII, JIS X 0201, JIS X 0208
        if (length == 0) continue;
        std::string_view const designation = rest.substr(0, length);
        mode = 0;
        if (designation != "(B")
            for (std::size_t k = length; k-- > 0;)
                mode = mode << 8 | static_cast<unsigned char>(designation[k]);
        i += length;
    }
    return mode;
}

} // namespace

std::uint32_t charset::crc32(std::string_view bytes)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = crc_table[(c ^ b) & 0xFF] ^ (c >> 8);
    return ~c;
}

std::span<charset::entry const> charset::table()
{
    return names;
}

std::uint32_t charset::codepage(std::string_view name)
{
    if (name.empty()) return 0;
    std::string const upper_name = text::upper(name);
    std::uint32_t const key = crc32(upper_name);
    auto const found = std::lower_bound(std::begin(names), std::end(names), key,
                                        [](entry const& e, std::uint32_t k) { return e.key < k; });
    if (found != std::end(names) && found->key == key) return found->codepage;
    return numbered(upper_name);
}

std::string charset::to_utf8(conversion_state& state, std::string_view bytes)
{
    if (state.codepage == 0) throw error("no charset");
    if (state.codepage == 65001) return std::string(bytes);
    bool const shifted = iso2022jp(state.codepage);
    std::string const input = shifted ? resume(state.mode).append(bytes) : std::string(bytes);
    std::string text;
    if (platform::service()) {
        std::uint32_t mode = shifted ? 0 : state.mode;
        text = platform::service_to_utf8(state.codepage, mode, input);
        if (!shifted) state.mode = mode;
    } else {
        text = platform::codepage_to_utf8(state.codepage, input);
    }
    if (shifted) state.mode = last_designation(bytes, state.mode);
    return text;
}
