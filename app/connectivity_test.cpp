// The main window of a cycle against the window tests' Dovecot: suspend and resume, and
// network changes told through the command message the network watch posts, with the
// network's state played by the test.
#include "app/connectivity.h"

#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/commands.h"
#include "mailbox/protocol/test_dovecot.h"
#include "setting/test_profilefile.h"
#include "window/framework/test_pump.h"
#include "window/framework/test_window_peer.h"
#include "window/notify/createmainwindow.h"
#include "window/notify/statusqueue.h"
#include "window/notify/test_iconwindow_peer.h"
#include "winsock/test_network.h"

namespace {
const netstate online{{"::1", "127.0.0.1", "192.0.2.2"}, true};
const netstate offline{{"::1"}, false};

// One cycle as start-up builds it, over an IDLE mailbox of `user`.
class cycle : public test_profilefile {
protected:
    cycle() : test_profilefile("nurvo-connectivity.ini") {}
    void SetUp() override
    {
        ASSERT_TRUE(server.running()) << "the Dovecot fixture is not up";
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        test_profilefile::SetUp();
    }
    void TearDown() override
    {
        main.reset();
        link.reset();
        passes.reset();
        engine.reset();
        test_profilefile::TearDown();
        WSACleanup();
    }

    // `broken`: a second mailbox that cannot be reached.
    void build(const std::string& user, bool broken = false)
    {
        server.empty(user);
        profile->storage("(mascot)")->write("tray", "0");
        auto section = profile->storage("box");
        section->write("uri", "imap://" + user + "@127.0.0.1:" + server.imap_port() + "/");
        section->write("passwd", server.password(user));
        section->write("verify", "0");
        section->write("period", "15,1");
        if (broken) {
            auto other = profile->storage("broken");
            other->write("uri", "imap://nobody@127.0.0.1:" + test_network::closed_port() + "/");
            other->write("period", "15,0");
        }
        engine = std::make_unique<model>(statuses, GetTickCount);
        passes = std::make_unique<enginetimer>(*engine);
        link = std::make_unique<connectivity>(*passes, [this] { return network; });
        main = createmainwindow();
        main->listen(statuses);
        main->addcommand(1, std::make_shared<cmd::fetch>(*passes));
        main->addcommand(101, std::make_shared<cmd::retry>(*passes));
        main->addcommand(102, std::make_shared<cmd::suspend>(*link));
        main->addcommand(103, std::make_shared<cmd::resume>(*link));
        main->addcommand(networkwatch::network_command, std::make_shared<cmd::network>(*link));
    }
    const std::string& tip() { return iconwindow_test_peer::tips(*main).tip().text; }
    bool idling()
    {
        return engine->mailboxes->idling &&
               engine->mailboxes->state == model::mbox::run_state::running;
    }
    void post(UINT message, WPARAM wparam)
    {
        ASSERT_TRUE(PostMessageW(main->hwnd(), message, wparam, 0));
    }
    void changed() { post(WM_COMMAND, MAKEWPARAM(0, networkwatch::network_command)); }

    test_dovecot server;
    netstate network = online;
    statusqueue statuses;
    std::unique_ptr<model> engine;
    std::unique_ptr<enginetimer> passes;
    std::unique_ptr<connectivity> link;
    std::unique_ptr<mascotwindow> main;
};
} // namespace

// Suspend ends the IDLE connection and keeps the schedule still; the resume fetches again
// once the network is there, and its twin changes nothing.
TEST_F(cycle, a_resume_connects_again_once_the_network_is_back)
{
    build("fay");
    int const logins = server.logins("fay"), ends = server.disconnects("fay");
    main->oncommand(1);
    ASSERT_TRUE(pump_until([&] { return tip() == "0 recent(s), 0 unseen(s)" && idling(); }));
    EXPECT_EQ(server.logins("fay"), logins + 1);

    post(WM_POWERBROADCAST, PBT_APMSUSPEND);
    ASSERT_TRUE(pump_until([&] { return server.disconnects("fay") == ends + 1; }));
    EXPECT_EQ(engine->mailboxes->state, model::mbox::run_state::idle);
    EXPECT_FALSE(timer_test_peer::armed(*passes));

    // Waking without a network: nothing connects until the network says it is back.
    network = offline;
    post(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC);
    post(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND);
    ASSERT_TRUE(pump_until([&] { return link->waiting(); }));
    changed();
    DWORD const begin = GetTickCount();
    pump_until([&] { return GetTickCount() - begin > 1000; });
    EXPECT_TRUE(link->waiting());
    EXPECT_EQ(server.logins("fay"), logins + 1);

    network = online;
    changed();
    ASSERT_TRUE(pump_until([&] { return idling() && server.logins("fay") == logins + 2; }));
    EXPECT_FALSE(link->waiting());
    server.deliver("fay", "after the resume");
    ASSERT_TRUE(pump_until([&] { return tip() == "1 recent(s), 1 unseen(s)"; })) << tip();
    EXPECT_EQ(server.logins("fay"), logins + 2);

    // The twin of a resume that was handled, with no suspend between, is no new resume.
    post(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND);
    post(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC);
    DWORD const later = GetTickCount();
    pump_until([&] { return GetTickCount() - later > 1000; });
    EXPECT_EQ(server.logins("fay"), logins + 2);
    EXPECT_TRUE(idling());
}

// A network change that takes the IDLE connection's address ends it; the mailbox comes back
// at once where it can, and when connectivity returns everything is fetched again for the
// mailbox that failed meanwhile. Mail delivered after that is reported.
TEST_F(cycle, a_network_change_replaces_a_connection_whose_address_went)
{
    build("eve", true);
    int const logins = server.logins("eve"), ends = server.disconnects("eve");
    main->oncommand(1);
    ASSERT_TRUE(pump_until([&] { return tip() == "0 recent(s), 0 unseen(s)" && idling(); }));

    // The address stays: the connection stays.
    changed();
    DWORD const begin = GetTickCount();
    pump_until([&] { return GetTickCount() - begin > 1000; });
    EXPECT_EQ(server.disconnects("eve"), ends);
    EXPECT_FALSE(engine->offline);

    // Loopback is still there in truth, so the retry connects again.
    network = offline;
    changed();
    ASSERT_TRUE(pump_until([&] { return server.disconnects("eve") == ends + 1; }));
    ASSERT_TRUE(pump_until([&] { return idling() && server.logins("eve") == logins + 2; }));
    EXPECT_TRUE(engine->offline);

    network = online;
    changed();
    ASSERT_TRUE(pump_until([&] { return server.logins("eve") == logins + 3 && idling(); }));
    EXPECT_FALSE(engine->offline);
    server.deliver("eve", "after the change");
    ASSERT_TRUE(pump_until([&] { return tip() == "1 recent(s), 1 unseen(s)"; })) << tip();
    EXPECT_EQ(server.disconnects("eve"), ends + 2);
}

TEST(readnetwork, lists_the_loopback_address)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    netstate state = readnetwork();
    WSACleanup();
    EXPECT_NE(std::find(state.addresses.begin(), state.addresses.end(), "127.0.0.1"),
              state.addresses.end());
}

// Start-up before the network is up: its arrival does not cut the first-fetch delay short.
TEST_F(cycle, a_network_that_comes_before_the_first_fetch_fetches_nothing)
{
    network = offline;
    build("eve");
    EXPECT_TRUE(engine->offline);
    int const logins = server.logins("eve");
    network = online;
    changed();
    DWORD const begin = GetTickCount();
    pump_until([&] { return GetTickCount() - begin > 1000; });
    EXPECT_FALSE(engine->offline);
    EXPECT_EQ(server.logins("eve"), logins);
    EXPECT_EQ(engine->mailboxes->state, model::mbox::run_state::idle);
}
