#include "setting/password_form.h"

#include "text/base64.h"

namespace {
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
    return std::string(protected_prefix) + text::base64(blob);
}

std::optional<std::string> setting::protected_blob(std::string_view value)
{
    if (!value.starts_with(protected_prefix)) return std::nullopt;
    return text::unbase64(value.substr(protected_prefix.size()));
}

std::string setting::unscramble(std::string_view value)
{
    if (value.size() < 5 || value.size() % 2 == 0 || value.front() != marker) return {};
    std::string bytes;
    for (std::size_t at = 1, i = 0; at < value.size(); at += 2, ++i) {
        int high = text::base64_letter(value[at]);
        int low_half = text::base64_letter(value[at + 1]);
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
