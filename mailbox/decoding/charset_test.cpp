/*
 * Checks the name lookup, the checksum that keys it and the conversion to UTF-8 against fixed
 * expectations. The built-in table stores hashes instead of names, so a separate list of names is
 * run through the public lookup to tie the two together. The conversion tests hold both with and
 * without a conversion service, and each uses its own state because a conversion may change the
 * mode.
 */
#include "mailbox/decoding/charset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

struct named {
    char const* name;
    std::uint32_t codepage;
};
constexpr named listed[] = {
#include "mailbox/decoding/charset_names.inc"
};

TEST(charset_table, agrees_with_the_name_list)
{
    auto const table = charset::table();
    // Adding or removing a charset name means updating this count, and the count of distinct code
    // pages below if that changes too.
    EXPECT_EQ(std::size(listed), 351u);
    EXPECT_EQ(table.size(), std::size(listed));
    // Strictly rising keys: sorted for the bisection, and no two names share a key.
    EXPECT_TRUE(std::adjacent_find(table.begin(), table.end(), [](auto const& a, auto const& b) {
                    // Equal keys must fail as well: lower_bound stops at the first of them, so the
                    // second name would get the first one's code page.
                    return a.key >= b.key;
                }) == table.end());
    // A name missing from the table can still resolve through the prefix rule, so this loop needs
    // the size comparison above beside it.
    for (auto const& row : listed) EXPECT_EQ(charset::codepage(row.name), row.codepage) << row.name;
    std::set<std::uint32_t> codepages;
    for (auto const& e : table) codepages.insert(e.codepage);
    EXPECT_EQ(codepages.size(), 118u);
}

TEST(charset_crc32, is_the_zlib_checksum)
{
    EXPECT_EQ(charset::crc32(""), 0u);
    EXPECT_EQ(charset::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(charset::crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

TEST(charset_codepage, names_and_the_prefix_rule)
{
    // For CP00858 the rule strips five trailing digits, finds the prefix CP and reads 858, as
    // leading zeros add nothing. CP99999999999 passes the 32-bit limit and gives 0.
    struct {
        char const* name;
        std::uint32_t codepage;
    } const cases[] = {
        {"utf-8", 65001},
        {"Utf-8", 65001},
        {"UTF-8", 65001},
        {"UTF-7", 65000},
        {"us-ascii", 20127},
        {"ASCII", 20127},
        {"ISO-8859-1", 28591},
        {"latin1", 28591},
        {"ISO-8859-2", 28592},
        {"ISO-8859-15", 28605},
        {"ISO-8859-8", 28598},
        {"ISO-8859-8-I", 38598},
        {"Shift_JIS", 932},
        {"windows-31j", 932},
        {"iso-2022-jp", 50221},
        {"csISO2022JP", 50221},
        {"EUC-JP", 51932},
        {"gb2312", 936},
        {"GBK", 936},
        {"GB18030", 54936},
        {"HZ-GB-2312", 52936},
        {"EUC-CN", 51936},
        {"ISO-2022-CN", 50227},
        {"big5", 950},
        {"ks_c_5601-1987", 949},
        {"euc-kr", 51949},
        {"ISO-2022-KR", 50225},
        {"koi8-r", 20866},
        {"KOI8-U", 21866},
        {"TIS-620", 874},
        {"UTF-16", 1200},
        {"UTF-16LE", 1200},
        {"UTF-16BE", 1201},
        {"UTF-32", 12000},
        {"macintosh", 10000},
        {"x-mac-japanese", 10001},
        {"IBM437", 437},
        // The prefix rule, for names the table leaves to it.
        {"windows-1252", 1252},
        {"CP1252", 1252},
        {"cp932", 932},
        {"x-cp50220", 50220},
        {"X-CP20936", 20936},
        {"CP00858", 858},
        // The table wins where the prefix rule would misread the number.
        {"cp367", 20127},
        {"CP819", 28591},
        {"CP00924", 20924},
        // Unknown.
        {"", 0},
        {"1252", 0},
        {"WINDOWS-", 0},
        {"CP", 0},
        {"windows-1252x", 0},
        {"XCP1252", 0},
        {"ISO-8859-10", 0},
        {"ISO-8859-16", 0},
        {"SJIS", 0},
        {"x-sjis", 0},
        {"SHIFT-JIS", 0},
        {"x-euc-jp", 0},
        {"UNICODE", 0},
        {"CP99999999999", 0},
        {"UTF-8 ", 0},
    };
    for (auto const& c : cases) EXPECT_EQ(charset::codepage(c.name), c.codepage) << c.name;
}

TEST(charset_to_utf8, utf8_is_passed_unchanged_and_no_codepage_fails)
{
    charset::conversion_state utf8{65001, 0};
    // Holds bytes that no UTF-8 text contains, a lead byte without its continuation and a stray
    // continuation byte.
    std::string const invalid = "ok \xff\xfe\xc3 \x80";
    EXPECT_EQ(charset::to_utf8(utf8, invalid), invalid);
    EXPECT_EQ(utf8.mode, 0u);

    charset::conversion_state none;
    EXPECT_THROW(charset::to_utf8(none, "abc"), charset::error);
}

TEST(charset_to_utf8, latin1_and_an_unknown_codepage)
{
    charset::conversion_state latin1{28591, 0};
    // E9 becomes two bytes: C0 | E9 >> 6 is C3, and 80 | (E9 & 3F) is A9.
    EXPECT_EQ(charset::to_utf8(latin1, "Andr\xe9"), "Andr\xc3\xa9");
    // No platform converts code page 9999: with the service the word stays as written,
    // without it the plain conversion gives nothing.
    charset::conversion_state unknown{9999, 0};
    if (charset::platform::service()) {
        EXPECT_THROW(charset::to_utf8(unknown, "x"), charset::error);
    }
    // Called directly, because to_utf8 takes this path only when there is no service.
    EXPECT_EQ(charset::platform::codepage_to_utf8(9999, "x"), "");
}

} // namespace
