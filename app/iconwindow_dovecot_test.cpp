/*
 * Fetches from a real Dovecot server and checks what the main window shows afterwards. Mail is
 * delivered first, then a forced pass starts the engine's fetch threads, whose results travel
 * through the statusqueue to the window while the test pumps messages until the tip has the
 * expected text. The queue is declared before the engine and the window, so it is destroyed after
 * both.
 */
#include "window/notify/createmainwindow.h"
#include "window/notify/test_iconwindow_peer.h"

#include <gtest/gtest.h>

#include <string>

#include "mailbox/engine/model.h"
#include "mailbox/protocol/test_dovecot.h"
#include "setting/test_profilefile.h"
#include "text/win32.h"
#include "window/framework/test_pump.h"
#include "window/notify/statusqueue.h"
#include "winsock/test_network.h"

namespace {
// In milliseconds, two minutes for each wait.
constexpr DWORD patience = 120000;

class dovecot : public test_profilefile, public testing::WithParamInterface<bool> {
protected:
    dovecot() : test_profilefile("nurvo-iconwindow-dovecot.ini") {}
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running at all.
        ASSERT_TRUE(server.running()) << "the Dovecot fixture is not up";
        test_profilefile::SetUp();
    }

    void mailbox(const std::string& name, const std::string& user, const std::string& port)
    {
        auto section = profile->storage(name);
        section->write("uri", "imap://" + user + "@127.0.0.1:" + port + "/");
        section->write("passwd", server.password(user));
        section->write("verify", "0");
    }

    test_dovecot server;
};

// The passes of these tests are forced by hand.
class untimed final : public pass_timer {
public:
    void arm(std::uint32_t) override {}
    void disarm() noexcept override {}
};
} // namespace

// Both display modes: the tip and the balloon after real fetches, with a mailbox that
// cannot be reached beside one that gets mail.
TEST_P(dovecot, fetch_results_reach_the_tip_and_the_balloon)
{
    bool tray = GetParam();
    // Each mode has its own account, so neither instance counts mail delivered for the other.
    std::string user = tray ? "bob" : "ann";
    // Mail left by an earlier run would change the exact counts expected below.
    server.empty(user);
    server.deliver(user, "first 1");
    server.deliver(user, "first 2");
    profile->storage("(mascot)")->write("tray", tray ? "1" : "0");
    profile->storage("(preferences)")->write("balloon", "30,3");
    mailbox("home", user, server.imap_port());
    mailbox("broken", user, test_network::closed_port());

    statusqueue statuses;
    model engine(statuses, GetTickCount);
    untimed passes;
    auto main = createmainwindow();
    main->listen(statuses);
    ASSERT_EQ(main->traymode(), tray);
    auto& status = iconwindow_test_peer::tips(*main).tip();

    engine.fetch(passes, true);
    // The start of the pass is queued before the fetch threads run.
    SendMessageW(main->hwnd(), statusqueue::message, 0, 0);
    // SendMessageW returns after the window has handled the queued start, so this text is seen
    // before any result is pumped.
    EXPECT_EQ(status.text, "Now fetching");
    EXPECT_EQ(iconwindow_test_peer::icon(*main).sequence(), iconwindow::fetching);
    ASSERT_TRUE(pump_until([&] { return status.text == "2 recent(s), 2 unseen(s)"; }, patience))
        << status.text;
    EXPECT_EQ(iconwindow_test_peer::icon(*main).sequence(), iconwindow::unseen);

    for (const char* subject : {"second 1", "second 2", "second 3"}) server.deliver(user, subject);
    engine.fetch(passes, true);
    // Recent counts only what is new since the first pass, unseen counts everything unread: 3 new,
    // and 2 + 3 = 5.
    ASSERT_TRUE(pump_until([&] { return status.text == "3 recent(s), 5 unseen(s)"; }, patience))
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
    // The first pass delivered "first 1" and "first 2", so any "first" left here would be an entry
    // that was not replaced.
    EXPECT_EQ(lines.find(L"first"), std::wstring::npos) << lines;
    if (!tray) {
        std::wstring shown = iconwindow_test_peer::tips(*main).shown();
        // Every entry ends with a newline and the shown text drops the last one, hence the
        // difference of one character.
        EXPECT_EQ(shown.size() + 1, lines.size()) << shown;
    }
}

// False becomes the instance "mascot" and true "tray".
INSTANTIATE_TEST_SUITE_P(modes, dovecot, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "tray" : "mascot"; });
