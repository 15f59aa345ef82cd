#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/base64.h"

namespace {
std::string all_bytes()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}
} // namespace

TEST(base64, encodes_in_each_form)
{
    struct row {
        std::string bytes, padded, mailbox_name, url;
    } const rows[] = {
        {"", "", "", ""},
        {"f", "Zg==", "Zg", "Zg"},
        {"fo", "Zm8=", "Zm8", "Zm8"},
        {"foo", "Zm9v", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg", "Zm9vYg"},
        // The 62nd and 63rd letters are where the alphabets part.
        {"\xff\xff\xff", "////", ",,,,", "____"},
        {"\xfb\xef\xbe", "++++", "++++", "----"},
        {std::string("\0\0", 2), "AAA=", "AAA", "AAA"},
        // "台北" as UTF-16 units, high byte first, the form a mailbox name takes.
        {"\x53\xf0\x53\x17", "U/BTFw==", "U,BTFw", "U_BTFw"},
    };
    for (auto const& r : rows) {
        EXPECT_EQ(text::base64(r.bytes), r.padded);
        EXPECT_EQ(text::base64(r.bytes, text::base64_form::mailbox_name), r.mailbox_name);
        EXPECT_EQ(text::base64(r.bytes, text::base64_form::url), r.url);
    }
}

TEST(base64, decodes_padded_text_strictly)
{
    struct row {
        std::string_view text;
        std::optional<std::string> bytes; // none: refused
    } const rows[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYmFy", "foobar"},
        {"+/+/", "\xfb\xff\xbf"},
        // Bits left over under the padding are not checked.
        {"Zh==", "f"},
        // Not a multiple of four letters, padding missing or short.
        {"Zg", std::nullopt},
        {"Zg=", std::nullopt},
        {"Zm9vY", std::nullopt},
        // Padding anywhere but at the very end, or three of it.
        {"Zg==Zg==", std::nullopt},
        {"Z===", std::nullopt},
        {"====", std::nullopt},
        {"Zm=v", std::nullopt},
        {"=m9v", std::nullopt},
        // No blank, line break or letter of another alphabet is passed over.
        {"Zm9 v", std::nullopt},
        {"Zm9v\r\nYmFy", std::nullopt},
        {" Zm9", std::nullopt},
        {"U,BT", std::nullopt},
        {"Zm-v", std::nullopt},
        {"Zm_v", std::nullopt},
        {std::string_view("Zm\0v", 4), std::nullopt},
    };
    for (auto const& r : rows) EXPECT_EQ(text::unbase64(r.text), r.bytes) << r.text;
}

TEST(base64, every_byte_survives_the_round_trip)
{
    std::string const bytes = all_bytes();
    for (std::size_t length = 0; length <= 6; ++length) {
        std::string const part = bytes.substr(256 - length);
        EXPECT_EQ(text::unbase64(text::base64(part)), part) << length;
    }
    EXPECT_EQ(text::unbase64(text::base64(bytes)), bytes);
}

TEST(base64, letter_values)
{
    struct row {
        char c;
        int value;
    } const rows[] = {
        {'A', 0},  {'Z', 25}, {'a', 26}, {'z', 51}, {'0', 52},  {'9', 61},    {'+', 62},
        {'/', 63}, {',', -1}, {'=', -1}, {'-', -1}, {'\0', -1}, {'\x80', -1},
    };
    for (auto const& r : rows) EXPECT_EQ(text::base64_letter(r.c), r.value) << int(r.c);
}
