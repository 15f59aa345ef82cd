// The engine against a real Dovecot (scripts/dovecot-fixture) under Wine: passes, reports and
// their broadcasts, IDLE, stopping, and the caches kept in the settings.
#include <gtest/gtest.h>

#include "mailbox/model.h"
#include "mailbox/test_dovecot.h"
#include "mailbox/test_recorder.h"
#include "mailbox/test_relay.h"
#include "setting/memory.h"
#include "setting/repository.h"
#include "winsock/test_network.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
testing::Environment* const sockets = testing::AddGlobalTestEnvironment(new test_network::session);

class engine : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.running()) << "no Dovecot: NURVO_ENGINE_DOVECOT";
        for (auto user :
             {"ann0", "bob0", "ann1", "bob1", "cat", "dan", "eve", "fay", "gus", "hal", "ivy"})
            server.empty(user);
        previous = setting::use(&settings);
        window = std::make_unique<recorder>();
    }
    void TearDown() override
    {
        window->engine = nullptr;
        current.reset();
        window.reset();
        setting::use(previous);
    }

    // A mailbox section; `period` is the "period" value (minutes, immediately-if-possible).
    void configure(std::string const& name, std::string const& uri,
                   std::string const& period = "15,0", std::string const& password = "")
    {
        auto section = settings.storage(name);
        section->write("uri", uri);
        section->write("period", period);
        // The fixture's certificate is not trusted in this Wine prefix; the certificate
        // checks have tests of their own.
        section->write("verify", "0");
        if (!password.empty()) section->write("passwd", password);
    }
    std::string imap(std::string const& user, std::string const& query = "") const
    {
        return "imap://" + user + "@127.0.0.1:" + server.imap_port() + "/" + query;
    }
    std::string pop(std::string const& user, std::string const& fragment = "") const
    {
        return "pop://" + user + "@127.0.0.1:" + server.pop3_port() + "/" +
               (fragment.empty() ? "" : "#" + fragment);
    }
    model& start()
    {
        current = std::make_unique<model>();
        window->engine = current.get();
        return *current;
    }
    // Delivers broadcasts until every fetch thread has ended, so that each report, with all
    // its broadcasts, is in the log.
    void settle()
    {
        EXPECT_TRUE(pump_until([&] {
            for (auto box = current->mailboxes; box; box = static_cast<model::mbox*>(box->next))
                if (box->state != model::mbox::run_state::idle) return false;
            return true;
        }));
    }
    // The log since the previous call.
    std::vector<std::string> taken()
    {
        std::vector<std::string> out(window->log.begin() + seen, window->log.end());
        seen = window->log.size();
        return out;
    }

    static inline test_dovecot server;
    setting::memory settings;
    setting::repository* previous = nullptr;
    std::unique_ptr<recorder> window;
    std::unique_ptr<model> current;
    std::size_t seen = 0;
};
} // namespace

// One results message for the whole pass, carrying every started mailbox; the totals count
// only positive recent values, so the failed mailbox (-1) does not lower them; command 2
// follows when "Show summary when get mail" is on and new mail arrived.
TEST_F(engine, pass_reports_once)
{
    struct {
        char const* summary;
        bool command;
    } const cases[] = {{"5,1", true}, {"5,0", false}};
    int round = 0;
    for (auto& c : cases) {
        std::string const a = "ann" + std::to_string(round), b = "bob" + std::to_string(round);
        ++round;
        server.deliver(a, "one");
        server.deliver(a, "two");
        server.deliver(b, "three");
        settings.storage("(preferences)")->write("summary", c.summary);
        configure("a", imap(a), "15,0", server.password(a));
        configure("b", pop(b), "15,0", server.password(b));
        configure("broken", "imap://x@127.0.0.1:" + test_network::closed_port() + "/");

        model& m = start();
        m.fetch(*window, true);
        settle();
        std::vector<std::string> expected = {"start", "results 3 3 a=2/2 b=1/1 broken=-1/0"};
        if (c.command) expected.push_back("command 2");
        EXPECT_EQ(taken(), expected) << c.summary;

        // Nothing new: the totals keep the unseen mail, no summary.
        m.fetch(*window, true);
        settle();
        EXPECT_EQ(taken(),
                  (std::vector<std::string>{"start", "results 0 3 a=0/2 b=0/1 broken=-1/0"}))
            << c.summary;
        current.reset();
        for (auto name : {"a", "b", "broken"}) settings.erase(name);
    }
}

// An IDLE mailbox reports delivered mail by itself; the Fetch command closes its connection
// without a retry and fetches every mailbox that has an interval, period 0 included.
TEST_F(engine, idle_and_fetch_command)
{
    configure("idle", imap("cat"), "15,1", server.password("cat"));
    configure("polled", pop("dan"), "15,0", server.password("dan"));
    configure("manual", imap("eve"), "0,0", server.password("eve"));
    model& m = start();
    m.fetch(*window, true);
    ASSERT_TRUE(pump_until([&] { return window->results == 1; }));
    EXPECT_EQ(taken(),
              (std::vector<std::string>{"start", "results 0 0 idle=0/0 polled=0/0 manual=0/0"}));
    EXPECT_EQ(m.running, 0);

    server.deliver("cat", "pushed");
    ASSERT_TRUE(pump_until([&] { return window->results == 2; }));
    EXPECT_EQ(taken(), (std::vector<std::string>{"results 1 1 idle=1/1"}));

    server.deliver("eve", "fetched by hand");
    m.fetch(*window, true);
    ASSERT_TRUE(pump_until([&] { return window->results == 3; }));
    EXPECT_EQ(taken(),
              (std::vector<std::string>{"start", "results 1 2 idle=0/1 polled=0/0 manual=1/1"}));

    // The timer never fetches the period-0 mailbox.
    server.deliver("eve", "not fetched");
    m.fetch(*window, false);
    EXPECT_TRUE(taken().empty());
}

// A dropped IDLE connection ends its thread, which asks for a retry; the retry fetches the
// mailbox at once and it idles again.
TEST_F(engine, dropped_idle_connection_is_retried)
{
    test_relay relay(server.imap_port());
    configure("idle", "imap://fay@127.0.0.1:" + relay.port() + "/", "15,1", server.password("fay"));
    model& m = start();
    m.fetch(*window, true);
    ASSERT_TRUE(pump_until([&] { return window->results == 1; }));
    taken();

    relay.cut();
    ASSERT_TRUE(pump_until([&] { return window->results == 3; }));
    EXPECT_EQ(taken(), (std::vector<std::string>{"results 0 0", "command 101", "start",
                                                 "results 0 0 idle=0/0"}));
    EXPECT_EQ(relay.accepted(), 2);
}

// Log-off stops everything and writes the POP3 caches; the next engine takes them in (and
// drops the sections of mailboxes that no longer exist), so what was reported once is not
// reported again.
TEST_F(engine, caches_survive_a_stop)
{
    std::string const uri = pop("gus", "recent");
    configure("recent only", uri, "15,0", server.password("gus"));
    configure("idle", imap("hal"), "15,1", server.password("hal"));
    settings.storage("(cache:pop://gone@example.org/)")->write("1", "stale");
    server.deliver("gus", "first");
    server.deliver("gus", "second");

    model& m = start();
    EXPECT_EQ(settings.sections(), (std::vector<std::string>{"recent only", "idle"}));
    m.fetch(*window, true);
    ASSERT_TRUE(pump_until([&] { return window->results == 1; }));
    EXPECT_EQ(taken(), (std::vector<std::string>{"start", "results 2 2 recent only=2/2 idle=0/0"}));

    // Log-off: the idling thread ends without asking for a retry.
    m.disarm(*window);
    m.stop(true);
    for (auto box = m.mailboxes; box; box = static_cast<model::mbox*>(box->next))
        EXPECT_EQ(box->state, model::mbox::run_state::idle) << box->name;
    auto cache = settings.storage(setting::cache_name(uri));
    EXPECT_EQ(cache->keys(), (std::vector<std::string>{"1", "2"}));

    // The retry after a log-off fetches the mailbox that was idling; the totals still count
    // what the other mailbox found at its last fetch.
    m.fetch(*window, false);
    ASSERT_TRUE(pump_until([&] { return window->results == 2; }));
    EXPECT_EQ(taken(), (std::vector<std::string>{"start", "results 2 2 idle=0/0"}));
    current.reset();

    model& next = start();
    EXPECT_EQ(next.mailboxes->cache.size(), 2u);
    next.fetch(*window, true);
    ASSERT_TRUE(pump_until([&] { return window->results == 3; }));
    EXPECT_EQ(taken(), (std::vector<std::string>{"start", "results 0 0 recent only=0/0 idle=0/0"}));
    current.reset();
    EXPECT_EQ(settings.storage(setting::cache_name(uri))->keys(),
              (std::vector<std::string>{"1", "2"}));
}

// Destroying the engine while fetches wait for a server that never answers, and while a
// connection idles, cancels them all and ends every fetch thread.
TEST_F(engine, destruction_ends_blocked_fetches)
{
    test_network::listener silent;
    std::vector<test_network::socket_owner> held;
    std::atomic<bool> accepting{true};
    int const blocked = 3;
    for (int i = 0; i < blocked; ++i)
        configure("silent " + std::to_string(i), "imap://x@127.0.0.1:" + silent.port() + "/");
    configure("idle", imap("ivy"), "15,1", server.password("ivy"));
    int const before = threads_of_this_process();

    std::thread acceptor([&] {
        for (int i = 0; i < blocked; ++i) held.push_back(silent.accept());
    });
    model& m = start();
    m.fetch(*window, true);
    acceptor.join();
    // The idle mailbox has reported; the others wait for a greeting.
    ASSERT_TRUE(pump_until([&] { return m.mailboxes && m.running == blocked; }));
    current.reset();
    ASSERT_TRUE(pump_until([&] { return threads_of_this_process() <= before; }));
    EXPECT_EQ(taken(), std::vector<std::string>{"start"});
}
