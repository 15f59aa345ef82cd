// The engine against a real Dovecot (scripts/dovecot-fixture) under Wine: passes, reports and
// their statuses, IDLE, stopping, and the caches kept in the settings.
#include <gtest/gtest.h>

#include "mailbox/engine/model.h"
#include "mailbox/engine/test_recorder.h"
#include "mailbox/protocol/test_dovecot.h"
#include "mailbox/protocol/test_relay.h"
#include "setting/profile.h"
#include "setting/repository.h"
#include "setting/test_memory.h"
#include "text/win32handle.h"
#include "winsock/test_network.h"
#include "winsock/winsock.h"

#include <fstream>
#include <iterator>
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
        auto const users = test_dovecot::users();
        ASSERT_FALSE(users.empty()) << "no users: NURVO_ENGINE_USERS";
        for (auto const& user : users) server.empty(user);
        previous = setting::use(&settings);
        window = std::make_unique<recorder>();
    }
    void TearDown() override
    {
        window->use(nullptr);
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
        current = window->make_engine();
        window->use(current.get());
        return *current;
    }
    // Pumps until every fetch thread has ended and the window has taken what they posted, so
    // that each report is in the log.
    void settle()
    {
        EXPECT_TRUE(pump_until([&] {
            for (auto box = current->mailboxes; box; box = static_cast<model::mbox*>(box->next))
                if (box->state != model::mbox::run_state::idle) return false;
            return true;
        }));
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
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

TEST_F(engine, loads_the_settings)
{
    SetEnvironmentVariableA("NURVO_SOUNDS", "C:\\sounds");
    struct {
        char const* name;
        std::vector<std::pair<char const*, char const*>> keys;
        int family, verify;
        std::uint32_t period;
        bool idle;
        char const* sound;
    } const cases[] = {
        {"defaults", {{"uri", "imap://u@h/"}}, 0, 3, 15 * 60000, true, ""},
        {"v4",
         {{"uri", "pop://u@h/"},
          {"ip", "4"},
          {"verify", "1"},
          {"period", "5,0"},
          {"sound", "%NURVO_SOUNDS%\\new.wav"}},
         2,
         1,
         5 * 60000,
         false,
         "C:\\sounds\\new.wav"},
        {"v6",
         {{"ip", "6"}, {"verify", "0"}, {"period", ",0"}, {"sound", "MailBeep"}},
         23,
         0,
         15 * 60000,
         false,
         "MailBeep"},
        {"other ip", {{"ip", "5"}, {"period", "0,1"}}, 0, 3, 0, true, ""},
        {"negative period", {{"period", "-3"}}, 0, 3, 0, true, ""},
    };
    for (auto& c : cases)
        for (auto& [key, value] : c.keys) settings.storage(c.name)->write(key, value);
    settings.storage("(mascot)")->write("tray", "1");
    settings.storage("(preferences)")->write("summary", "5, 1");

    model& m = start();
    EXPECT_EQ(m.summary_on_new, 1);
    auto box = m.mailboxes;
    for (auto& c : cases) {
        ASSERT_TRUE(box);
        EXPECT_EQ(box->name, c.name);
        EXPECT_EQ(box->family, c.family) << c.name;
        EXPECT_EQ(box->verify, c.verify) << c.name;
        EXPECT_EQ(box->period, c.period) << c.name;
        EXPECT_EQ(box->interval, c.period) << c.name;
        EXPECT_EQ(box->idle_requested, c.idle) << c.name;
        EXPECT_EQ(box->sound, c.sound) << c.name;
        EXPECT_EQ(box->recent, 0) << c.name;
        box = static_cast<model::mbox*>(box->next);
    }
    EXPECT_FALSE(box) << "the special section is no mailbox";
    EXPECT_EQ(m.mailboxes->uri.scheme, "imap");
    EXPECT_EQ(m.mailboxes->uri.host, "h");
}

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
        window->fetch(m, true);
        settle();
        std::vector<std::string> expected = {"start", "results 3 3 a=2/2 b=1/1 broken=-1/0"};
        if (c.command) expected.push_back("command " + std::to_string(model::summary_command));
        EXPECT_EQ(taken(), expected) << c.summary;

        // Nothing new: the totals keep the unseen mail, no summary.
        window->fetch(m, true);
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
    window->fetch(m, true);
    ASSERT_TRUE(pump_until([&] { return window->results == 1; }));
    EXPECT_EQ(taken(),
              (std::vector<std::string>{"start", "results 0 0 idle=0/0 polled=0/0 manual=0/0"}));
    EXPECT_EQ(m.running, 0);

    server.deliver("cat", "pushed");
    ASSERT_TRUE(pump_until([&] { return window->results == 2; }));
    EXPECT_EQ(taken(), (std::vector<std::string>{"results 1 1 idle=1/1"}));

    server.deliver("eve", "fetched by hand");
    window->fetch(m, true);
    ASSERT_TRUE(pump_until([&] { return window->results == 3; }));
    EXPECT_EQ(taken(),
              (std::vector<std::string>{"start", "results 1 2 idle=0/1 polled=0/0 manual=1/1"}));

    // The timer never fetches the period-0 mailbox.
    server.deliver("eve", "not fetched");
    window->fetch(m, false);
    EXPECT_TRUE(taken().empty());
}

// A stop while the window has not yet taken the results of a fetch thread: they reach the
// window after it, the stop having waited for the thread alone.
TEST_F(engine, a_stop_keeps_the_results_a_fetch_thread_published)
{
    configure("idle", imap("moe"), "15,1", server.password("moe"));
    model& m = start();
    window->fetch(m, true);
    // Without taking anything: until the thread has reported and idles.
    DWORD const begin = GetTickCount();
    while (m.running != 0) {
        ASSERT_LT(GetTickCount() - begin, patience) << "the fetch thread did not report";
        Sleep(1);
    }
    m.stop(false);
    EXPECT_TRUE(pump_until([&] { return window->results == 1; })) << "no results after the stop";
    EXPECT_EQ(taken(), (std::vector<std::string>{"start", "results 0 0 idle=0/0"}));
}

// A dropped IDLE connection ends its thread, which asks for a retry; the retry fetches the
// mailbox at once and it idles again.
TEST_F(engine, dropped_idle_connection_is_retried)
{
    test_relay relay(server.imap_port());
    configure("idle", "imap://fay@127.0.0.1:" + relay.port() + "/", "15,1", server.password("fay"));
    model& m = start();
    window->fetch(m, true);
    ASSERT_TRUE(pump_until([&] { return window->results == 1; }));
    taken();

    relay.cut();
    ASSERT_TRUE(pump_until([&] { return window->results == 3; }));
    EXPECT_EQ(taken(), (std::vector<std::string>{"results 0 0", "command 101", "start",
                                                 "results 0 0 idle=0/0"}));
    EXPECT_EQ(relay.accepted(), 2);
}

// An IDLE connection that drops while another mailbox of the pass is still out is fetched
// again within that pass; the pass's one results message names it once.
TEST_F(engine, a_mailbox_restarted_within_a_pass_is_reported_once)
{
    test_relay relay(server.imap_port());
    test_network::listener silent;
    configure("idle", "imap://jay@127.0.0.1:" + relay.port() + "/", "15,1", server.password("jay"));
    configure("slow", "imap://x@127.0.0.1:" + silent.port() + "/");
    test_network::socket_owner held;
    std::thread acceptor([&] { held = silent.accept(); });
    model& m = start();
    window->fetch(m, true);
    acceptor.join();
    ASSERT_TRUE(pump_until([&] { return m.running == 1; })) << "the idle mailbox has reported";

    relay.cut();
    ASSERT_TRUE(pump_until([&] { return relay.accepted() == 2 && m.running == 1; }))
        << "fetched again, and idling again, while the slow mailbox still waits";
    held = {};
    ASSERT_TRUE(pump_until([&] { return window->results == 1; }));
    EXPECT_EQ(taken(),
              (std::vector<std::string>{"start", "command 101", "results 0 0 idle=0/0 slow=-1/0"}));
}

// A timer pass that comes while the window handles results runs at once: no report holds
// the engine while a window works, so the pass arms the timer for the mailbox's period.
TEST_F(engine, a_pass_during_the_results_runs_at_once)
{
    configure("polled", pop("kim"), "15,0", server.password("kim"));
    model& m = start();
    unsigned during = 0;
    window->during_results = [&] {
        window->fetch(m, false);
        during = window->passes().duration();
    };
    window->fetch(m, true);
    ASSERT_TRUE(pump_until([&] { return window->results == 1; }));
    window->during_results = nullptr;
    EXPECT_GT(during, 5u);
    EXPECT_LE(during, 15u * 60000);
    EXPECT_EQ(taken(), (std::vector<std::string>{"start", "results 0 0 polled=0/0"}));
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
    // The caches stay in the settings while the engine runs (a crash keeps them), and none is
    // taken for a mailbox.
    EXPECT_EQ(settings.sections(),
              (std::vector<std::string>{"recent only", "idle", "(cache:pop://gone@example.org/)"}));
    EXPECT_EQ(m.mailboxes->next->next, nullptr);
    window->fetch(m, true);
    ASSERT_TRUE(pump_until([&] { return window->results == 1; }));
    EXPECT_EQ(taken(), (std::vector<std::string>{"start", "results 2 2 recent only=2/2 idle=0/0"}));

    // Log-off: the idling thread ends without asking for a retry.
    window->passes().disarm();
    m.stop(true);
    for (auto box = m.mailboxes; box; box = static_cast<model::mbox*>(box->next))
        EXPECT_EQ(box->state, model::mbox::run_state::idle) << box->name;
    auto cache = settings.storage(setting::cache_name(uri));
    EXPECT_EQ(cache->keys(), (std::vector<std::string>{"1", "2"}));
    // The cache of a mailbox that is gone goes at the stop.
    EXPECT_EQ(settings.sections(),
              (std::vector<std::string>{"recent only", "idle", setting::cache_name(uri)}));

    // The retry after a log-off fetches the mailbox that was idling; the totals still count
    // what the other mailbox found at its last fetch.
    window->fetch(m, false);
    ASSERT_TRUE(pump_until([&] { return window->results == 2; }));
    EXPECT_EQ(taken(), (std::vector<std::string>{"start", "results 2 2 idle=0/0"}));
    current.reset();

    int const writes = settings.writes();
    model& next = start();
    EXPECT_EQ(next.mailboxes->cache.size(), 2u);
    window->fetch(next, true);
    ASSERT_TRUE(pump_until([&] { return window->results == 3; }));
    EXPECT_EQ(taken(), (std::vector<std::string>{"start", "results 0 0 recent only=0/0 idle=0/0"}));
    current.reset();
    EXPECT_EQ(settings.storage(setting::cache_name(uri))->keys(),
              (std::vector<std::string>{"1", "2"}));
    // Nothing changed, so neither the start nor the stop wrote anything.
    EXPECT_EQ(settings.writes(), writes);
}

// With a real settings file: starting takes the caches in and writes nothing (the system
// would write the whole file again, a lone CR of a hand-written value as a line break); a
// stop writes only a cache that changed and drops those of mailboxes that are gone, and the
// rest of the file (comments, a value of a megabyte) comes through byte for byte.
TEST_F(engine, the_settings_file_is_written_only_for_a_changed_cache)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string const file =
        std::string(temp) + "nurvo-model-" + std::to_string(GetCurrentProcessId()) + ".ini";
    auto bytes = [&] {
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto written = [&] {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data);
        return ULONGLONG(data.ftLastWriteTime.dwHighDateTime) << 32 |
               data.ftLastWriteTime.dwLowDateTime;
    };
    // Moves the modification time a day back, so that any write shows.
    auto age = [&] {
        win32::handle handle(CreateFileA(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        FILETIME time;
        GetSystemTimeAsFileTime(&time);
        ULARGE_INTEGER t{{time.dwLowDateTime, time.dwHighDateTime}};
        t.QuadPart -= 24ull * 3600 * 10000000;
        time = {t.LowPart, t.HighPart};
        SetFileTime(handle.get(), nullptr, nullptr, &time);
    };
    std::string const cache = "[(cache:pop://u@127.0.0.1:1/)]\r\n1=uid-1\r\n2=\"'q'\"\r\n";
    std::string const other = "[(cache:pop://v@127.0.0.1:1/)]\r\n1=uid-9\r\n";
    std::string const mailbox = "; written by hand\r\n[pop]\r\nuri=pop://u@127.0.0.1:1/\r\n"
                                "period=0\r\nmua=mailer.exe " +
                                std::string(1 << 20, 'x') +
                                "\r\n[pop too]\r\nuri=pop://v@127.0.0.1:1/\r\nperiod=0\r\n";
    std::string const original = mailbox + "[lone]\r\nmua=mail\rer.exe\r\n" + cache + other;
    std::ofstream(file, std::ios::binary) << original;
    {
        setting::_profile profile(file);
        setting::use(&profile);
        age();
        ULONGLONG const before = written();
        {
            model m(*window, GetTickCount);
            ASSERT_TRUE(m.mailboxes && m.mailboxes->next);
            EXPECT_EQ(m.mailboxes->next->next->next, nullptr) << "a cache section is no mailbox";
            EXPECT_EQ(m.mailboxes->cache, (std::vector<std::string>{"uid-1", "'q'"}));
            m.stop(true);
        }
        EXPECT_TRUE(bytes() == original) << "nothing changed";
        EXPECT_EQ(written(), before) << "nothing was written";

        std::ofstream(file, std::ios::binary)
            << mailbox + cache + "[(cache:pop://gone@127.0.0.1:1/)]\r\n1=stale\r\n" + other;
        {
            model m(*window, GetTickCount);
            std::lock_guard<std::mutex> hold(m.mailboxes->lock);
            m.mailboxes->cache = {"uid-2", "uid-1", "uid-3"};
        }
        std::string const saved =
            mailbox + "[(cache:pop://u@127.0.0.1:1/)]\r\n1=uid-2\r\n2=uid-1\r\n3=uid-3\r\n" + other;
        EXPECT_TRUE(bytes() == saved) << "only the changed cache and the stale one differ";

        // A second stop of the same engine has nothing left to write.
        {
            model m(*window, GetTickCount);
            {
                std::lock_guard<std::mutex> hold(m.mailboxes->lock);
                m.mailboxes->cache = {"uid-4"};
            }
            m.stop(true);
            age();
            ULONGLONG const first = written();
            m.stop(true);
            EXPECT_EQ(written(), first) << "the saved cache was written again";
        }
        setting::use(&settings);
    }
    DeleteFileA(file.c_str());
}

// A server upgraded to TLS once must keep offering it. With STARTTLS or STLS stripped on the
// path the fetch fails before the password goes out, after a restart too; a server that
// never offered TLS is still logged in to in the clear.
TEST_F(engine, a_stripped_tls_offer_gets_no_password)
{
    test_relay imap_relay(server.imap_port()), pop_relay(server.pop3_port());
    struct mailbox {
        char const* name;
        std::string uri;
        std::string password;
        test_relay& relay;
    } const boxes[] = {
        {"imap", "imap://ann0@127.0.0.1:" + imap_relay.port() + "/", server.password("ann0"),
         imap_relay},
        {"pop", "pop://bob0@127.0.0.1:" + pop_relay.port() + "/", server.password("bob0"),
         pop_relay},
    };
    for (auto const& box : boxes) configure(box.name, box.uri, "15,0", box.password);
    // One forced pass with the offer stripped or not; whether each mailbox's password went
    // out readable, and whether the fetch succeeded.
    auto pass = [&](bool strip, bool password_seen, bool succeeds) {
        for (auto const& box : boxes) {
            box.relay.strip(strip);
            box.relay.sent();
        }
        window->fetch(*current, true);
        settle();
        auto* m = current->mailboxes;
        for (auto const& box : boxes) {
            SCOPED_TRACE(box.name);
            EXPECT_EQ(box.relay.sent().find(box.password) != std::string::npos, password_seen);
            EXPECT_EQ(m->recent >= 0, succeeds);
            m = static_cast<model::mbox*>(m->next);
        }
    };
    auto remembered = [&](char const* name) { return settings.storage(name)->read("tls"); };

    start();
    pass(true, true, true);
    EXPECT_FALSE(current->mailboxes->tls);
    pass(false, false, true);
    EXPECT_TRUE(current->mailboxes->tls);
    pass(true, false, false);
    EXPECT_EQ(remembered("imap"), "1");
    EXPECT_EQ(remembered("pop"), "1");

    current.reset();
    start();
    pass(true, false, false);
    pass(false, false, true);
}

// Destroying the engine while fetches wait for a server that never answers, and while a
// connection idles, cancels them all and ends every fetch thread.
TEST_F(engine, destruction_ends_blocked_fetches)
{
    test_network::listener silent;
    std::vector<test_network::socket_owner> held;
    int const blocked = 4;
    // The last one waits in its TLS handshake. Only the stop may end these fetches: with
    // the receive time-out at ten minutes, one that ignored the stop would hang the test.
    for (int i = 0; i < blocked; ++i)
        configure("silent " + std::to_string(i), (i == blocked - 1 ? "imap+ssl" : "imap") +
                                                     std::string("://x@127.0.0.1:") +
                                                     silent.port() + "/");
    configure("idle", imap("ivy"), "15,1", server.password("ivy"));
    unsigned long const timeout = winsock::timeout;
    winsock::timeout = 600000;
    int const before = threads_of_this_process();

    std::thread acceptor([&] {
        for (int i = 0; i < blocked; ++i) held.push_back(silent.accept());
    });
    model& m = start();
    window->fetch(m, true);
    acceptor.join();
    // The idle mailbox has reported; the others wait for a greeting or a handshake.
    ASSERT_TRUE(pump_until([&] { return m.mailboxes && m.running == blocked; }));
    current.reset();
    winsock::timeout = timeout;
    ASSERT_TRUE(pump_until([&] { return threads_of_this_process() <= before; }));
    EXPECT_EQ(taken(), std::vector<std::string>{"start"});
}

// A network change that takes the address of an IDLE connection ends it, and it comes back
// like any dropped connection; a change that leaves the address alone leaves it open.
TEST_F(engine, an_idle_connection_whose_address_went_is_ended_and_retried)
{
    test_relay relay(server.imap_port());
    configure("idle", "imap://lea@127.0.0.1:" + relay.port() + "/", "15,1", server.password("lea"));
    model& m = start();
    window->fetch(m, true);
    ASSERT_TRUE(pump_until([&] { return window->results == 1; }));
    taken();
    {
        std::lock_guard<std::mutex> hold(m.mailboxes->lock);
        EXPECT_EQ(m.mailboxes->address, "127.0.0.1");
    }

    m.disconnect_gone({"::1", "127.0.0.1", "192.0.2.2"});
    DWORD const begin = GetTickCount();
    pump_until([&] { return GetTickCount() - begin > 1000; });
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(relay.accepted(), 1);

    m.disconnect_gone({"::1", "192.0.2.2"});
    ASSERT_TRUE(pump_until([&] { return window->results == 3; }));
    EXPECT_EQ(taken(), (std::vector<std::string>{"results 0 0", "command 101", "start",
                                                 "results 0 0 idle=0/0"}));
    EXPECT_EQ(relay.accepted(), 2);

    server.deliver("lea", "after the change");
    ASSERT_TRUE(pump_until([&] { return window->results == 4; }));
    EXPECT_EQ(taken(), (std::vector<std::string>{"results 1 1 idle=1/1"}));
}

// Without a network a mailbox that keeps failing is told once: its retries neither start
// nor end a pass that anybody sees, until the network is back or a fetch is forced.
TEST_F(engine, repeated_failures_are_quiet_while_offline)
{
    test_relay relay(test_network::closed_port());
    // Period 0: after a forced fetch the mailbox is retried every second.
    configure("broken", "imap://x@127.0.0.1:" + relay.port() + "/", "0,0");
    model& m = start();
    m.offline = true;
    window->fetch(m, true);
    ASSERT_TRUE(pump_until([&] { return window->results == 1; }));
    EXPECT_EQ(taken(), (std::vector<std::string>{"start", "results 0 0 broken=-1/0"}));

    ASSERT_TRUE(pump_until([&] { return relay.accepted() >= 3; }));
    settle();
    EXPECT_TRUE(taken().empty());

    window->fetch(m, true);
    ASSERT_TRUE(pump_until([&] { return window->results == 2; }));
    EXPECT_EQ(taken(), (std::vector<std::string>{"start", "results 0 0 broken=-1/0"}));

    m.offline = false;
    int const tried = relay.accepted();
    ASSERT_TRUE(pump_until([&] { return window->results == 3; }));
    EXPECT_GT(relay.accepted(), tried);
    EXPECT_EQ(taken(), (std::vector<std::string>{"start", "results 0 0 broken=-1/0"}));
}
