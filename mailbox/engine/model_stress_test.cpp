// A minute of forced fetches, timer passes, stops, log-offs, dropped connections and new
// engines over twenty mailboxes, half of them idling, against the real Dovecot. Nothing may
// deadlock or crash (the recorder reads every mailbox of every results message), and at the
// end no fetch thread and no handle may be left over.
#include <gtest/gtest.h>

#include "mailbox/engine/model.h"
#include "mailbox/engine/test_recorder.h"
#include "mailbox/protocol/test_dovecot.h"
#include "mailbox/protocol/test_relay.h"
#include "setting/repository.h"
#include "setting/test_memory.h"
#include "winsock/test_network.h"

#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
testing::Environment* const sockets = testing::AddGlobalTestEnvironment(new test_network::session);

// Delivers what arrives for `ms` milliseconds.
void pump_for(DWORD ms)
{
    DWORD const start = GetTickCount();
    pump_until([&] { return GetTickCount() - start >= ms; });
}
} // namespace

TEST(engine_stress, fetches_and_stops)
{
    test_dovecot server;
    ASSERT_TRUE(server.running()) << "no Dovecot: NURVO_ENGINE_DOVECOT";
    test_relay relay(server.imap_port());
    setting::memory settings;
    setting::repository* previous = setting::use(&settings);
    auto const users = test_dovecot::users();
    ASSERT_GE(users.size(), 4u) << "too few users: NURVO_ENGINE_USERS";
    for (std::size_t i = 1; i <= users.size(); ++i) {
        std::string const& user = users[i - 1];
        server.empty(user);
        auto section = settings.storage(user);
        bool idle = i % 2 == 0;
        // The idling half goes through the relay, so that its connections can be dropped.
        std::string port = idle         ? relay.port()
                           : i % 4 == 1 ? server.imap_port()
                                        : server.pop3_port();
        std::string scheme = idle || i % 4 == 1 ? "imap" : "pop";
        section->write("uri", scheme + "://" + user + "@127.0.0.1:" + port + "/");
        section->write("passwd", test_dovecot::password(user));
        section->write("verify", "0");
        section->write("period", idle ? "1,1" : "1,0");
    }

    auto window = std::make_unique<recorder>();
    auto engine = window->make_engine();
    window->use(engine.get());
    // One whole pass first, so that the process has every thread and handle that the
    // system libraries keep once they were used.
    window->fetch(*engine, true);
    ASSERT_TRUE(pump_until([&] { return window->results > 0; }));
    window->use(nullptr);
    engine.reset();
    pump_for(200);
    int const threads = threads_of_this_process();
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);

    engine = window->make_engine();
    window->use(engine.get());
    std::mt19937 random(20261222);
    DWORD const start = GetTickCount();
    int rounds = 0;
    while (GetTickCount() - start < 60000) {
        ++rounds;
        switch (random() % 7) {
        case 0:
            window->fetch(*engine, true);
            break;
        case 1:
            window->fetch(*engine, false);
            break;
        case 2:
            engine->stop(false);
            break;
        case 3: // log-off, then the retry command
            window->passes().disarm();
            engine->stop(true);
            window->fetch(*engine, false);
            break;
        case 4:
            relay.cut();
            break;
        case 5:
            server.deliver(users[random() % users.size()], "stress");
            break;
        case 6: // a new cycle
            window->use(nullptr);
            engine.reset();
            engine = window->make_engine();
            window->use(engine.get());
            window->fetch(*engine, true);
            break;
        }
        pump_for(random() % 300);
    }
    window->use(nullptr);
    engine.reset();
    window.reset();
    setting::use(previous);
    std::cout << rounds << " rounds\n";

    EXPECT_TRUE(pump_until([&] { return threads_of_this_process() <= threads; }))
        << threads_of_this_process() << " threads, " << threads << " before";
    DWORD after = 0;
    GetProcessHandleCount(GetCurrentProcess(), &after);
    // A few handles of the system's own caches may come and go; a leak per fetch would be
    // hundreds after a minute.
    EXPECT_LE(after, handles + 20);
}
