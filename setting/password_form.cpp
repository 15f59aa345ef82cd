#include "setting/password_form.h"

namespace {
constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The DEL character cannot be typed into a password field, so no plain password starts
// with it; the character after it keeps the protected form apart from the scrambled one.
constexpr char marker = '\x7F';
constexpr std::string_view protected_prefix = "\x7F"
                                              "dpapi:";

// Offsets of the scrambled form: byte i is offset by first + i * step, its low half by a
// further low.
constexpr int first = 23;
constexpr int step = 7;
constexpr int low = 41;

int letter(char c)
{
    auto position = alphabet.find(c);
    return position == alphabet.npos ? -1 : static_cast<int>(position);
}
} // namespace

setting::password_kind setting::kind_of_password(std::string_view value)
{
    if (value.empty()) return password_kind::empty;
    if (value.starts_with(protected_prefix)) return password_kind::protected_;
    if (value.front() == marker) return password_kind::scrambled;
    return password_kind::plain;
}

std::string setting::protected_text(std::string_view blob)
{
    std::string text(protected_prefix);
    std::size_t at = 0;
    for (; at + 3 <= blob.size(); at += 3) {
        unsigned bits = static_cast<unsigned char>(blob[at]) << 16 |
                        static_cast<unsigned char>(blob[at + 1]) << 8 |
                        static_cast<unsigned char>(blob[at + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) text += alphabet[bits >> shift & 63];
    }
    if (auto rest = blob.size() - at) {
        unsigned bits = static_cast<unsigned char>(blob[at]) << 16;
        if (rest == 2) bits |= static_cast<unsigned char>(blob[at + 1]) << 8;
        text += alphabet[bits >> 18 & 63];
        text += alphabet[bits >> 12 & 63];
        text += rest == 2 ? alphabet[bits >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<std::string> setting::protected_blob(std::string_view value)
{
    if (!value.starts_with(protected_prefix)) return std::nullopt;
    value.remove_prefix(protected_prefix.size());
    if (value.size() % 4) return std::nullopt;
    std::string blob;
    for (std::size_t at = 0; at < value.size(); at += 4) {
        bool last = at + 4 == value.size();
        int padding = last ? (value[at + 3] == '=') + (value[at + 2] == '=') : 0;
        if (padding == 1 && value[at + 2] == '=') return std::nullopt;
        unsigned bits = 0;
        for (int i = 0; i < 4; ++i) {
            int v = i >= 4 - padding ? 0 : letter(value[at + i]);
            if (v < 0) return std::nullopt;
            bits = bits << 6 | v;
        }
        blob += static_cast<char>(bits >> 16);
        if (padding < 2) blob += static_cast<char>(bits >> 8 & 255);
        if (padding < 1) blob += static_cast<char>(bits & 255);
    }
    return blob;
}

std::string setting::unscramble(std::string_view value)
{
    if (value.size() < 5 || value.size() % 2 == 0 || value.front() != marker) return {};
    std::string bytes;
    for (std::size_t at = 1, i = 0; at < value.size(); at += 2, ++i) {
        int high = letter(value[at]);
        int low_half = letter(value[at + 1]);
        if (high < 0 || low_half < 0) return {};
        int offset = (first + static_cast<int>(i % 64) * step) % 64;
        high = (high - offset + 64) % 64;
        low_half = (low_half - offset - low + 128) % 64;
        // A half beyond four bits was never written by the scrambler: the value is damaged.
        if (high > 15 || low_half > 15) return {};
        bytes += static_cast<char>(high << 4 | low_half);
    }
    for (std::size_t i = bytes.size(); i-- > 2;) bytes[i] ^= bytes[i % 2];
    // In place rather than as a copy: a copy would leave the password in the clear in
    // freed memory.
    bytes.erase(0, 2);
    return bytes;
}
