/*
 * Runs real fetches from a Dovecot server into the main window, once as mascot and once as tray
 * icon, and checks what the status tip, the picture and the balloon then show. The fixture writes
 * a temporary settings file and makes it the current profile before the engine and the window are
 * created. The test thread pumps messages while it waits, since the results need its message loop
 * to reach the window. Two passes follow each other within the balloon's display time, so the
 * second has to replace the first.
 */
#include "window/notify/createmainwindow.h"
#include "window/notify/test_iconwindow_peer.h"

#include <winsock2.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "mailbox/engine/model.h"
#include "mailbox/protocol/test_dovecot.h"
#include "setting/profile.h"
#include "text/win32.h"

namespace {
// Runs the thread's messages until `done` holds; the limit only guards against a hang.
bool pump_until(const std::function<bool()>& done)
{
    DWORD begin = GetTickCount();
    while (!done()) {
        // Unsigned subtraction stays right when the tick count wraps around to zero; the limit is
        // 120000 ms, two minutes.
        if (GetTickCount() - begin > 120000) return false;
        // Wakes for a new message or after 50 ms, so a condition that changes without a message is
        // still noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

// A loopback port nobody listens on: connecting there fails at once.
std::string closed_port()
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    // The port in the address is still 0, so bind lets the system pick a free one, which
    // getsockname then reads back.
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(s);
    WSACleanup();
    return std::to_string(ntohs(address.sin_port));
}

class dovecot : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.running()) << "the Dovecot fixture is not up";
        char folder[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        file = std::string(folder) + "nurvo-iconwindow-dovecot.ini";
        DeleteFileA(file.c_str());
        profile = std::make_unique<setting::_profile>(file);
        setting::use(profile.get());
    }
    void TearDown() override
    {
        // The current profile is a plain pointer into this fixture, so it is cleared before the
        // object it points to is destroyed.
        setting::use(nullptr);
        profile.reset();
        DeleteFileA(file.c_str());
    }

    void mailbox(const std::string& name, const std::string& user, const std::string& port)
    {
        auto section = profile->storage(name);
        section->write("uri", "imap://" + user + "@127.0.0.1:" + port + "/");
        section->write("passwd", server.password(user));
        section->write("verify", "0");
    }

    test_dovecot server;
    std::string file;
    std::unique_ptr<setting::_profile> profile;
};
} // namespace

// Both display modes: the tip and the balloon after real fetches, with a mailbox that
// cannot be reached beside one that gets mail.
TEST_P(dovecot, fetch_results_reach_the_tip_and_the_balloon)
{
    bool tray = GetParam();
    // A user for each mode keeps the two runs apart on the server; emptying the mailbox first
    // makes the counts below exact.
    std::string user = tray ? "bob" : "ann";
    server.empty(user);
    server.deliver(user, "first 1");
    server.deliver(user, "first 2");
    profile->storage("(mascot)")->write("tray", tray ? "1" : "0");
    // Display time 30 s and up to three subjects: meant to be long enough for both passes to fall
    // within one balloon.
    profile->storage("(preferences)")->write("balloon", "30,3");
    mailbox("home", user, server.imap_port());
    mailbox("broken", user, closed_port());

    model engine;
    auto main = createmainwindow();
    ASSERT_EQ(main->traymode(), tray);
    auto& status = iconwindow_test_peer::tips(*main).tip();

    engine.fetch(*main, true);
    EXPECT_EQ(status.text, "Now fetching");
    EXPECT_EQ(iconwindow_test_peer::icon(*main).sequence(), iconwindow::fetching);
    ASSERT_TRUE(pump_until([&] { return status.text == "2 recent(s), 2 unseen(s)"; }))
        << status.text;
    EXPECT_EQ(iconwindow_test_peer::icon(*main).sequence(), iconwindow::unseen);

    for (const char* subject : {"second 1", "second 2", "second 3"}) server.deliver(user, subject);
    engine.fetch(*main, true);
    // The two mails of the first pass are still unseen: 2 + 3 = 5, while recent counts the three
    // new ones.
    ASSERT_TRUE(pump_until([&] { return status.text == "3 recent(s), 5 unseen(s)"; }))
        << status.text;
    EXPECT_EQ(iconwindow_test_peer::icon(*main).sequence(), iconwindow::unseen);
    if (!tray) {
        EXPECT_EQ(status.shown(), L"3 recent(s), 5 unseen(s)");
    }

    // Within the display time the second result replaced the first one's lines.
    std::wstring lines;
    for (const balloonentry& e : mascotwindow_test_peer::entries(*main)) lines += e.text;
    EXPECT_NE(lines.find(L"3 recent(s), 5 unseen(s) @ home\n"
                         L"- second 1\n- second 2\n- second 3\n"),
              std::wstring::npos)
        << lines;
    EXPECT_NE(lines.find(L"A fetch error occurred. @ broken\nThe server could not be reached.\n"),
              std::wstring::npos)
        << lines;
    EXPECT_EQ(lines.find(L"first"), std::wstring::npos) << lines;
    if (!tray) {
        std::wstring shown = iconwindow_test_peer::tips(*main).shown();
        // The stored entries end in a newline; the balloon leaves the last one off, hence the
        // difference of one character.
        EXPECT_EQ(shown.size() + 1, lines.size()) << shown;
    }
}

INSTANTIATE_TEST_SUITE_P(modes, dovecot, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "tray" : "mascot"; });
