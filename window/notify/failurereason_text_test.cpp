// The reason each kind of failure shows, and the About balloon's notice, read from the
// program's string table in both interface languages.
#include "window/notify/failurereason.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "resources/resource.h"

namespace {
// String `id` of the program in `language`.
std::wstring text_in(unsigned id, LANGID language)
{
    LCID const before = GetThreadLocale();
    SetThreadLocale(MAKELCID(language, SORT_DEFAULT));
    wchar_t text[1024];
    int const n = LoadStringW(GetModuleHandleW(nullptr), id, text, 1024);
    SetThreadLocale(before);
    return std::wstring(text, n > 0 ? n : 0);
}

// The reason text for `failed` in `language`; empty when the message is shown instead.
std::wstring reason(failure const& failed, LANGID language)
{
    unsigned const id = classify(failed).id;
    return id == 0 ? std::wstring() : text_in(id, language);
}
} // namespace

// The licence of the JSON library compiled in is shown with the program's own, and the
// whole notice fits the 255 characters of a tray balloon, which would drop its last line.
TEST(notice, names_the_json_library_and_fits_a_tray_balloon)
{
    for (LANGID language : {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                            MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)}) {
        std::wstring const notice = text_in(IDS_NOTICE, language);
        auto const last = notice.rfind(L'\n');
        ASSERT_NE(last, std::wstring::npos) << language;
        EXPECT_EQ(notice.substr(last + 1, 47), L"JSON for Modern C++ (C) 2013-2022 Niels Lohmann")
            << language;
        EXPECT_NE(notice.find(L"MIT", last), std::wstring::npos) << language;
        EXPECT_LE(notice.size(), 255u) << language;
    }
}

TEST(failurereason, each_kind_reads_in_english_and_japanese)
{
    using k = failure::kind;
    struct row {
        failure failed;
        const wchar_t* english;
        const wchar_t* japanese;
    } const rows[] = {
        {{k::refused, "-ERR"},
         L"User name or password refused.",
         L"ユーザー名かパスワードが拒否されました。"},
        {{k::refused, "NO why"}, L"Name or password refused:", L"ユーザー名/パスワード拒否:"},
        {{k::certificate, "invalid host"},
         L"The server's certificate could not be verified.",
         L"サーバーの証明書を検証できません。"},
        {{k::unreachable, "winsock error #10061"},
         L"The server could not be reached.",
         L"サーバーに接続できません。"},
        {{k::no_answer, "silent"},
         L"The server did not answer in time.",
         L"サーバーが時間内に応答しません。"},
        {{k::closed, "bye"},
         L"The server closed the connection.",
         L"サーバーが接続を切断しました。"},
        {{k::scheme, "invalid scheme"},
         L"The server address is not a mailbox address.",
         L"メールボックスのアドレスではありません。"},
        {{k::handshake, "SSPI error #0x80090308"},
         L"The secure connection could not be set up.",
         L"安全な接続を確立できません。"},
        {{k::no_oauth, "no OAuth mechanism"},
         L"The server does not offer OAuth sign-in.",
         L"サーバーは OAuth でのサインインに対応していません。"},
        {{k::expired, "sign-in expired"},
         L"Sign-in expired: sign in again.",
         L"サインイン期限切れ。再サインインしてください。"},
        {{k::no_client, "no client id"},
         L"No OAuth client id is set for this server.",
         L"このサーバーの OAuth クライアント ID が設定されていません。"},
        {{k::tls_gone, "the server no longer offers TLS"}, L"", L""},
        {{k::too_long, "response too long"}, L"", L""},
        {{k::protocol, "bad"}, L"", L""},
        {{k::other, "login disabled"}, L"", L""},
    };
    for (const row& r : rows) {
        EXPECT_EQ(reason(r.failed, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), r.english)
            << r.failed.detail;
        EXPECT_EQ(reason(r.failed, MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)), r.japanese)
            << r.failed.detail;
    }
}
