/*
 * Checks the text helpers against the string resources of the test program itself, and the
 * conversions and environment expansion without them. Tests that depend on the language run once
 * in English and once in Japanese; the fixtures set the thread locale before a test and put the
 * old one back afterwards. Localized text is widened before it is compared, because the expected
 * strings are wide literals.
 */
#include <gtest/gtest.h>

#include "resources/resource.h"
#include "text/win32.h"

namespace {
// The test runs with the Japanese ANSI code page; the thread locale picks the language of
// the string resources.
class language : public testing::TestWithParam<LCID> {
protected:
    void SetUp() override
    {
        // The Japanese expectations rest on this code page, which to_wide uses by default. A
        // failed assertion here keeps the test body from running.
        ASSERT_EQ(GetACP(), 932u) << "the test needs LC_ALL=ja_JP.UTF-8";
        _saved = GetThreadLocale();
        SetThreadLocale(GetParam());
    }
    void TearDown() override { SetThreadLocale(_saved); }

    // 0x411 is the Japanese locale and 0x409 is US English.
    bool japanese() const { return GetParam() == 0x411; }
    std::wstring wide(const std::string& text) const { return to_wide(text); }

private:
    LCID _saved = 0;
};

HINSTANCE self()
{
    return GetModuleHandleA(nullptr);
}

class english : public testing::Test {
protected:
    void SetUp() override
    {
        _saved = GetThreadLocale();
        SetThreadLocale(0x409);
    }
    void TearDown() override { SetThreadLocale(_saved); }

private:
    LCID _saved = 0;
};
} // namespace

TEST_P(language, status_text_is_formatted_in_order)
{
    auto text = format_text(self(), IDS_STATUS, 3, 5);
    EXPECT_EQ(wide(text), japanese() ? L"新着 3 通, 未読 5 通" : L"3 recent(s), 5 unseen(s)");
}

TEST_P(language, lists_split_at_their_last_character)
{
    auto ip = load_list(IDS_IP_VERSIONS);
    // The size is asserted, not just expected, because the lines below index the list.
    ASSERT_EQ(ip.size(), 3u);
    EXPECT_EQ(wide(ip[0]), japanese() ? L"指定なし" : L"Unspecified");
    EXPECT_EQ(ip[1], "IPv4");
    EXPECT_EQ(ip[2], "IPv6");

    auto levels = load_list(IDS_VERIFY_LEVELS);
    std::vector<std::wstring> got;
    for (auto& level : levels) got.push_back(wide(level));
    std::vector<std::wstring> english = {L"Don't verify", L"Only server name",
                                         L"Allow self certification", L"Full verify"};
    std::vector<std::wstring> japanese_levels = {L"検証なし", L"サーバー名のみ", L"自己証明書可",
                                                 L"完全検証"};
    EXPECT_EQ(got, japanese() ? japanese_levels : english);
}

// The returned word becomes the suffix of the test name, so it must differ for each locale.
INSTANTIATE_TEST_SUITE_P(text, language, testing::Values(0x409, 0x411),
                         [](const auto& info) { return info.param == 0x411 ? "ja" : "en"; });

TEST_F(english, load_text_is_never_cut)
{
    EXPECT_EQ(load_text(self(), 12345), "");
    std::string digits;
    // The 600 bytes outgrow the first buffer. load_text also turns down 1024, since 601 is not
    // below 512, and accepts the text at 1536, where half is 768.
    for (int i = 0; i < 60; ++i) digits += "0123456789";
    EXPECT_EQ(load_text(self(), 60004), digits);
    // 300 characters of two bytes each in the ANSI code page.
    EXPECT_EQ(to_wide(load_text(self(), 60005)), std::wstring(300, L'あ'));
}

TEST_F(english, load_list_pieces)
{
    using list = std::vector<std::string>;
    EXPECT_EQ(load_list(60000), list{});
    // An empty piece between two separators is kept, while the closing separator adds none.
    EXPECT_EQ(load_list(60002), (list{"a", "", "b"}));
    EXPECT_EQ(load_list(12345), list{});
}

TEST_F(english, format_text_results)
{
    // An empty result gives the format itself.
    EXPECT_EQ(format_text(self(), 60001, ""), "%s");
    // A missing resource is an empty format, which comes back as it is.
    EXPECT_EQ(format_text(self(), 12345), "");
    EXPECT_EQ(format_text(self(), IDS_GOT_MAIL), "You've got mail.");
    std::string long_text(2000, 'x');
    // The result has 2002 characters, so format_text_v enlarges its buffer three times, from 512
    // to 2048 bytes, before 2003 is below the size.
    EXPECT_EQ(format_text(self(), 60003, long_text.c_str()), "[" + long_text + "]");
}

TEST(conversions, code_pages)
{
    EXPECT_EQ(to_wide(""), L"");
    EXPECT_EQ(to_narrow(L""), "");
    EXPECT_EQ(to_wide("\xE6\x96\xB0\xE7\x9D\x80", CP_UTF8), L"新着");
    EXPECT_EQ(to_narrow(L"新着", CP_UTF8), "\xE6\x96\xB0\xE7\x9D\x80");
    // This line and the next need 932 as the ANSI code page: each character takes two bytes there,
    // against three in UTF-8.
    EXPECT_EQ(to_narrow(L"新着"), "\x90\x56\x92\x85");
    EXPECT_EQ(to_wide("\x90\x56\x92\x85"), L"新着");
    // Embedded NULs are text like any other.
    EXPECT_EQ(to_wide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
}

TEST(expand_env, system_root)
{
    char windows[MAX_PATH];
    // Zero means failure and would leave the array without a usable string, so the test stops
    // here.
    ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    EXPECT_EQ(expand_env("%SystemRoot%"), windows);
    EXPECT_EQ(expand_env("%SystemRoot%\\Media\\x.wav"), std::string(windows) + "\\Media\\x.wav");
}
