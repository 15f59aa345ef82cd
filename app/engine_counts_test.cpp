// The engine and the main window wired as the program wires them, over a scripted IMAP4
// server reached through the scheme table: a mailbox with more unseen messages than 16 bits
// hold shows its counts whole in the status tip and the balloon.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mailbox/engine/model.h"
#include "mailbox/protocol/test_scripted_stream.h"
#include "setting/test_profilefile.h"
#include "window/framework/test_pump.h"
#include "window/notify/createmainwindow.h"
#include "window/notify/statusqueue.h"
#include "window/notify/test_iconwindow_peer.h"

namespace {
class counts : public test_profilefile {
protected:
    counts() : test_profilefile("nurvo-engine-counts.ini") {}
};

// The pass of this test is forced by hand.
class untimed final : public pass_timer {
public:
    void arm(std::uint32_t) override {}
    void disarm() noexcept override {}
};

// A server whose INBOX holds `count` unseen messages, all new, "m1" to "m<count>".
std::shared_ptr<scripted_stream::script> crowded(int count)
{
    std::string found = "* SEARCH", fetched;
    for (int uid = 1; uid <= count; ++uid) {
        std::string const n = std::to_string(uid);
        std::string const header = "Subject: m" + n + "\r\n\r\n";
        found += " " + n;
        fetched += "* " + n + " FETCH (UID " + n + " BODY[HEADER.FIELDS (SUBJECT FROM DATE)] {" +
                   std::to_string(header.size()) + "}\r\n" + header + ")\r\n";
    }
    auto s = std::make_shared<scripted_stream::script>();
    s->say("* OK ready\r\n")
        .answer("* CAPABILITY IMAP4rev1\r\n$ OK\r\n")
        .answer("$ OK logged in\r\n")
        .answer("$ OK\r\n")
        .answer(found + "\r\n$ OK\r\n")
        .answer(fetched + "$ OK\r\n")
        .answer("* BYE\r\n$ OK\r\n");
    return s;
}
} // namespace

TEST_F(counts, seventy_thousand_unseen_show_whole_in_the_tip_and_the_balloon)
{
    scripted_stream::connecting scripted;
    scripted_stream::servers = {crowded(70000)};
    profile->storage("(mascot)")->write("tray", "0");
    profile->storage("big")->write("uri", "imap://joe@example.org/");

    statusqueue statuses;
    model engine(statuses, GetTickCount);
    untimed passes;
    auto main = createmainwindow();
    main->listen(statuses);
    auto& tips = iconwindow_test_peer::tips(*main);
    engine.fetch(passes, true);
    // Parsing so many headers takes a while under Wine.
    ASSERT_TRUE(
        pump_until([&] { return tips.tip().text == "70000 recent(s), 70000 unseen(s)"; }, 240000))
        << "the results did not come within four minutes; the tip reads " << tips.tip().text;
    EXPECT_EQ(tips.tip().shown(), L"70000 recent(s), 70000 unseen(s)");
    EXPECT_EQ(tips.shown(), L"70000 recent(s), 70000 unseen(s) @ big\n"
                            L"- m69998\n- m69999\n- m70000");
    EXPECT_EQ(iconwindow_test_peer::icon(*main).sequence(), iconwindow::unseen);
    engine.stop(false);
    scripted_stream::servers.clear();
}
