/*
 * Shows a running fetch, a result and a failed mailbox in turn on one mascot window and compares
 * the Japanese texts of the tip and the balloon, then those of the menu. A settings file of its
 * own is made current before the window is created and let go after the window is destroyed.
 */
#include "window/notify/createmainwindow.h"
#include "window/notify/test_iconwindow_peer.h"
#include "window/notify/test_shown.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mailbox/engine/snapshot.h"
#include "resources/commands.h"
#include "setting/profile.h"
#include "text/win32.h"

// Run with a Japanese locale: Japanese resources and code page 932.
TEST(japanese, status_tip_balloon_and_menu_texts)
{
    // The expected texts depend on the locale, so any other code page stops the test here.
    ASSERT_EQ(GetACP(), 932u);
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string file = std::string(folder) + "nurvo-iconwindow-ja.ini";
    DeleteFileA(file.c_str());
    setting::_profile profile(file);
    setting::use(&profile);
    profile.storage("(mascot)")->write("tray", "0");
    profile.storage("(preferences)")->write("balloon", "10,1");
    profile.storage(to_narrow(L"メール"))->write("uri", "imap://u@127.0.0.1:1/");
    {
        auto box = std::make_shared<mailbox_snapshot>();
        box->name = to_narrow(L"メール");
        box->recent = 3;
        for (int i = 0; i < 5; ++i)
            box->mails.push_back(mail{std::to_string(i), "件名 " + std::to_string(i), "", -1});
        auto main = createmainwindow();

        main->show(fetch_status{});
        EXPECT_EQ(iconwindow_test_peer::tips(*main).tip().shown(), L"メール確認中");

        main->show(fetch_status{true, 3, 5, {box}});
        EXPECT_EQ(iconwindow_test_peer::tips(*main).tip().shown(), L"新着 3 通, 未読 5 通");
        // One subject is allowed, so of the three recent mails the last, number 4, is listed.
        EXPECT_EQ(iconwindow_test_peer::tips(*main).shown(),
                  L"新着 3 通, 未読 5 通 @ メール\n- 件名 4");

        // A copy, since the status shown before may still share the first snapshot.
        auto failed = std::make_shared<mailbox_snapshot>(*box);
        failed->recent = -1;
        failed->failure = {failure::kind::refused,
                           "NO [AUTHENTICATIONFAILED] Authentication failed."};
        main->show(fetch_status{true, 0, 0, {failed}});
        EXPECT_EQ(
            iconwindow_test_peer::tips(*main).shown(),
            L"メール確認でエラー発生 @ メール\nユーザー名/パスワード拒否: Authentication failed.");

        wchar_t text[64];
        // Looks the item up by its command id 2, not by its position.
        GetMenuStringW(mascotwindow_test_peer::menu(*main), 2, text, 64, MF_BYCOMMAND);
        EXPECT_STREQ(text, L"一覧表示(&S)");
        expect_the_menu_holds_its_texts(*main);
        main->oncommand(CMD_ABOUT);
        expect_the_balloon_beside_the_mascot_whole(*main);
    }
    setting::use(nullptr);
    DeleteFileA(file.c_str());
}
