// Real conversions through the system's MIME conversion service and code pages.
#include <windows.h>

#include "mailbox/decoding/charset.h"
#include "mailbox/decoding/header.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(conversion, service_comes_from_the_system_folder)
{
    ASSERT_TRUE(charset::platform::service());
    HMODULE const mlang = GetModuleHandleW(L"mlang.dll");
    ASSERT_NE(mlang, nullptr);
    wchar_t path[MAX_PATH], system[MAX_PATH];
    DWORD const length = GetModuleFileNameW(mlang, path, MAX_PATH);
    UINT const folder = GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_GT(length, folder);
    EXPECT_EQ(CompareStringOrdinal(path, static_cast<int>(folder), system, static_cast<int>(folder),
                                   TRUE),
              CSTR_EQUAL);
    EXPECT_EQ(path[folder], L'\\');
}

TEST(conversion, charsets)
{
    struct {
        std::string_view encoded, decoded;
    } const cases[] = {
        {"=?ISO-2022-JP?B?GyRCRnxLXDhsJUYlOSVIGyhC?=", "日本語テスト"},
        {"=?iso-2022-jp?B?GyRCRnxLXDhsJUYlOSVI?=", "日本語テスト"},
        {"=?Shift_JIS?B?k/qWe4zqg2WDWINn?=", "日本語テスト"},
        {"=?EUC-JP?B?xvzL3LjspcaluaXI?=", "日本語テスト"},
        {"=?ISO-8859-1?Q?Andr=E9?=", "André"},
        {"=?KOI8-R?B?8NLJ18XU?=", "Привет"},
        {"=?Big5?B?pKSk5bZspfM=?=", "中文郵件"},
        {"=?GB2312?B?1tDOxNPKvP4=?=", "中文邮件"},
        {"=?windows-1252?Q?=80_5?=", "€ 5"},
        {"=?UTF-8?Q?caf=C3=A9_=FF=C3?=", "café \xff\xc3"},
        // RFC 2047, section 8 (the Subject as unfolded).
        {"=?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?="
         "    =?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=",
         "If you can read this you understand the example."},
        {"=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=", "a b"},
        {"=?iso-8859-8?b?7eXs+SDv4SDp7Oj08A==?=", "םולש ןב ילטפנ"},
        // The service refuses a code page no system has: the word stays as written.
        {"=?X-CP9999?Q?abc?=", "=?X-CP9999?Q?abc?="},
    };
    for (auto const& c : cases) EXPECT_EQ(header::decode(c.encoded), c.decoded) << c.encoded;
}

TEST(conversion, iso2022jp_split_over_two_words)
{
    // "日本語テスト" cut after its second kanji: the second word starts in the middle of the
    // kanji run, without an escape of its own.
    struct {
        std::string_view encoded, decoded;
    } const cases[] = {
        {"=?ISO-2022-JP?B?GyRCRnxLXA==?= =?ISO-2022-JP?B?OGwlRiU5JUgbKEI=?=", "日本語テスト"},
        {"=?ISO-2022-JP?B?GyRCRnxLXA==?= \t =?ISO-2022-JP?B?OGwlRiU5JUgbKEI=?=", "日本語テスト"},
        // A charset the table does not know goes on in ISO-2022-JP, shift included.
        {"=?ISO-2022-JP?B?GyRCRnxLXA==?= =?X-UNKNOWN?B?OGwlRiU5JUgbKEI=?=", "日本語テスト"},
        // Plain text between the words starts the next one afresh, in ASCII.
        {"=?ISO-2022-JP?B?GyRCRnxLXA==?= - =?ISO-2022-JP?B?OGwlRiU5JUgbKEI=?=", "日本 - 8l%F%9%H"},
        // A word that does not decode does too.
        {"=?ISO-2022-JP?B?GyRCRnxLXA==?= =?ISO-2022-JP?B?!?= =?ISO-2022-JP?B?OGwlRiU5JUgbKEI=?=",
         "日本=?ISO-2022-JP?B?!?=8l%F%9%H"},
    };
    for (auto const& c : cases) EXPECT_EQ(header::decode(c.encoded), c.decoded) << c.encoded;

    charset::conversion_state state{charset::codepage("ISO-2022-JP"), 0};
    EXPECT_EQ(charset::to_utf8(state, "\x1b$BF|K\\"), "日本");
    EXPECT_NE(state.mode, 0u);
    EXPECT_EQ(charset::to_utf8(state, "8l%F"), "語テ");
    EXPECT_EQ(charset::to_utf8(state, "%9%H\x1b(Bok"), "スト"
                                                       "ok");
    EXPECT_EQ(state.mode, 0u);
    EXPECT_EQ(charset::to_utf8(state, "ok"), "ok");
}

TEST(conversion, subject_and_sender_of_a_japanese_header)
{
    mail m;
    header::parse(m, "Subject: =?ISO-2022-JP?B?GyRCRnxLXA==?=\r\n"
                     "\t=?ISO-2022-JP?B?OGwlRiU5JUgbKEI=?=\r\n"
                     "From: \"=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=\" <jp@example.jp>\r\n"
                     "Date: Sat, 01 Jan 2000 09:00:00 +0900\r\n");
    EXPECT_EQ(m.subject, "日本語テスト");
    EXPECT_EQ(m.sender, "日本語");
    EXPECT_EQ(m.date, 946684800);
}

TEST(conversion, plain_codepage_conversion)
{
    EXPECT_EQ(charset::platform::codepage_to_utf8(28591, "Andr\xe9"), "André");
    EXPECT_EQ(charset::platform::codepage_to_utf8(932, "\x93\xfa\x96\x7b"), "日本");
    // Without the service a code page the system refuses gives nothing.
    EXPECT_EQ(charset::platform::codepage_to_utf8(9999, "abc"), "");
}

} // namespace
