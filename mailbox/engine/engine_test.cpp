// The real engine natively: its fetch threads meet scripted servers, its passes a fake clock
// and timer, and its messages a fake main thread whose windows record what they receive.
// These tests also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include "mailbox/engine/model.h"
#include "mailbox/protocol/test_scripted_stream.h"
#include "setting/repository.h"
#include "setting/test_memory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;

constexpr std::uint32_t second = 1000;
constexpr std::uint32_t minute = 60 * second;
constexpr std::uint32_t hour = 60 * minute;

using times = std::vector<std::uint32_t>;

// Differences between successive times.
times gaps(times const& t)
{
    times d;
    for (std::size_t i = 1; i < t.size(); ++i) d.push_back(t[i] - t[i - 1]);
    return d;
}

// What a server does when its mailbox connects.
enum class outcome { success, failure, idle };

// One IMAP4 dialogue: `uids` unseen and new; with IDLE offered, the server then waits.
std::shared_ptr<scripted_stream::script> imap(outcome what, std::vector<std::string> const& uids)
{
    auto s = std::make_shared<scripted_stream::script>();
    bool const idle = what == outcome::idle;
    s->say("* OK ready\r\n")
        .answer(std::string("* CAPABILITY IMAP4rev1") + (idle ? " IDLE" : "") + "\r\n$ OK\r\n")
        .answer("$ OK logged in\r\n")
        .answer("$ OK\r\n");
    std::string found;
    for (auto const& uid : uids) found += " " + uid;
    s->answer("* SEARCH" + found + "\r\n$ OK\r\n");
    // One UID FETCH for all of them.
    std::string fetched;
    for (std::size_t i = 0; i < uids.size(); ++i) {
        std::string const header = "Subject: m" + uids[i] + "\r\n\r\n";
        fetched += "* " + std::to_string(i + 1) + " FETCH (UID " + uids[i] +
                   " BODY[HEADER.FIELDS (SUBJECT FROM DATE)] {" + std::to_string(header.size()) +
                   "}\r\n" + header + ")\r\n";
    }
    if (!uids.empty()) s->answer(fetched + "$ OK\r\n");
    if (idle)
        s->answer("+ idling\r\n").hold();
    else
        s->answer("* BYE\r\n$ OK\r\n");
    return s;
}

// The main thread as the engine meets it: a tick counter, the engine's timer, and a window
// that takes what the engine published each time the main thread pumps, as the main window
// takes its queue, and reads the snapshots it was given. A retry command runs a pass, as the
// program's command does. `slow` makes each status take that long to handle.
class mainthread : public pass_timer, public results_sender {
public:
    struct message {
        // A status (pass start or results) or, with `command` set, the command's id.
        bool results = false;
        int command = 0;
        std::int64_t recent = 0;
        std::size_t unseen = 0;
        // The reporting mailboxes as "name=recent/unseen".
        std::vector<std::string> boxes;
        // The subjects of their unseen mails, read after the handler's sleep.
        std::vector<std::string> subjects;
    };

    explicit mainthread(std::uint32_t start) : start(start), now(start) {}

    void arm(std::uint32_t ms) override
    {
        duration = ms;
        armed = now;
    }
    void disarm() noexcept override { duration = 0; }

    void publish(std::unique_ptr<const fetch_status> status) override
    {
        std::lock_guard<std::mutex> hold(_lock);
        _queue.push_back({std::move(status), 0});
        _changed.notify_all();
    }
    void command(int id) override
    {
        std::lock_guard<std::mutex> hold(_lock);
        _queue.push_back({nullptr, id});
        _changed.notify_all();
    }
    // Handles what was published, oldest first.
    void pump()
    {
        std::deque<posted> taken;
        {
            std::lock_guard<std::mutex> hold(_lock);
            taken.swap(_queue);
        }
        for (auto& p : taken) handle(p);
    }
    // Waits, without pumping, until `count` items wait to be handled.
    bool queued(std::size_t count)
    {
        std::unique_lock<std::mutex> hold(_lock);
        return _changed.wait_for(hold, 10s, [&] { return _queue.size() >= count; });
    }

    std::uint32_t elapsed() const { return now - start; }

    model* engine = nullptr;
    std::uint32_t const start;
    std::atomic<std::uint32_t> now;
    std::uint32_t duration = 0;
    std::uint32_t armed = 0;
    std::vector<message> received;
    std::chrono::milliseconds slow{0};
    // Runs when a results status comes, before its snapshots are read.
    std::function<void()> during_results;

private:
    struct posted {
        std::unique_ptr<const fetch_status> status;
        int command;
    };

    void handle(posted const& p)
    {
        message m;
        if (!p.status) {
            m.command = p.command;
            received.push_back(std::move(m));
            if (p.command == model::retry_command) engine->fetch(*this, false);
            return;
        }
        fetch_status const& status = *p.status;
        m.results = status.done;
        if (m.results && during_results) during_results();
        std::this_thread::sleep_for(slow);
        m.recent = status.recent;
        m.unseen = status.unseen;
        for (auto const& b : status.reporting) {
            m.boxes.push_back(b->name + "=" + std::to_string(b->recent) + "/" +
                              std::to_string(b->mails.size()));
            for (auto const& mail : b->mails) m.subjects.push_back(mail.subject);
        }
        received.push_back(std::move(m));
    }

    std::mutex _lock;
    std::condition_variable _changed;
    std::deque<posted> _queue;
};

class engine : public testing::Test {
protected:
    scripted_stream::connecting scripted;
    void SetUp() override { previous = setting::use(&settings); }
    void TearDown() override
    {
        current.reset();
        main.reset();
        scripted_stream::serve = nullptr;
        setting::use(previous);
    }

    // A mailbox "bN" on host hN; `period` is the "period" value.
    std::size_t add(std::string const& period, outcome what = outcome::success,
                    std::vector<std::string> uids = {})
    {
        std::size_t const i = answers.size();
        auto section = settings.storage("b" + std::to_string(i));
        section->write("uri", "imap://joe@h" + std::to_string(i) + "/");
        section->write("period", period);
        answers.push_back(what);
        mail.push_back(std::move(uids));
        return i;
    }

    // The engine at tick `start`; the timer armed for `first` ms, as start-up does.
    model& start(std::uint32_t first = 0, std::uint32_t start = 0)
    {
        main = std::make_unique<mainthread>(start);
        // Each connect meets a new server of its mailbox's host, that the test set.
        scripted_stream::serve = [this](scripted_stream::connection const& c) {
            std::lock_guard<std::mutex> hold(connecting);
            std::size_t const i = std::stoul(c.host.substr(1));
            fetched[i].push_back(main->elapsed());
            if (answers[i] == outcome::failure) return std::shared_ptr<scripted_stream::script>();
            auto s = imap(answers[i], mail[i]);
            servers[i] = s;
            return s;
        };
        current = std::make_unique<model>(*main, [m = main.get()] { return m->now.load(); });
        main->engine = current.get();
        if (first) main->arm(first);
        return *current;
    }
    model::mbox& box(std::size_t i)
    {
        auto b = current->mailboxes;
        while (i--) b = static_cast<model::mbox*>(b->next);
        return *b;
    }
    // The times (since the start) at which mailbox `i` connected.
    times const& fetches(std::size_t i) { return fetched[i]; }

    // Pumps until no pass runs and every fetch thread has ended or waits in IDLE.
    void settle()
    {
        auto quiet = [&] {
            if (current->running != 0) return false;
            for (std::size_t i = 0; i < answers.size(); ++i) {
                if (box(i).state == model::mbox::run_state::idle) continue;
                std::lock_guard<std::mutex> hold(connecting);
                if (!servers.count(i) || !servers[i]->holding()) return false;
            }
            return true;
        };
        for (int round = 0; round < 10000; ++round) {
            main->pump();
            if (quiet()) {
                main->pump();
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
        ADD_FAILURE() << "the engine did not settle";
    }
    // A fresh fixture for the next case of a table.
    void reset()
    {
        auto const names = setting::mailbox_names();
        TearDown();
        answers.clear();
        mail.clear();
        fetched.clear();
        servers.clear();
        for (auto const& name : names) settings.erase(name);
        SetUp();
    }
    // A pass outside the timer: the Fetch command (forced) or a retry.
    void pass(bool force)
    {
        current->fetch(*main, force);
        settle();
    }
    // Lets the timer run until `t` after the start.
    void run_until(std::uint32_t t)
    {
        while (main->duration && (main->armed - main->start) + main->duration <= t) {
            main->now = main->armed + main->duration;
            main->duration = 0;
            pass(false);
        }
        main->now = main->start + t;
    }
    // The machine sleeps until `t`; the timer fires when it wakes.
    void sleep_until(std::uint32_t t)
    {
        main->now = main->start + t;
        if (main->duration) {
            main->duration = 0;
            pass(false);
        }
    }
    // Drops mailbox `i`'s IDLE connection and waits for the retry it brings.
    void drop(std::size_t i)
    {
        std::size_t const before = retries();
        {
            std::lock_guard<std::mutex> hold(box(i).lock);
            ASSERT_TRUE(box(i).current);
            box(i).current->cancel();
        }
        for (int round = 0; round < 10000 && retries() == before; ++round) {
            main->pump();
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_GT(retries(), before);
        settle();
    }
    std::size_t retries() const
    {
        return std::count_if(main->received.begin(), main->received.end(),
                             [](auto const& m) { return m.command == model::retry_command; });
    }
    std::vector<mainthread::message> results() const
    {
        std::vector<mainthread::message> out;
        for (auto const& m : main->received)
            if (m.results) out.push_back(m);
        return out;
    }

    setting::memory settings;
    setting::repository* previous = nullptr;
    std::vector<outcome> answers;
    std::vector<std::vector<std::string>> mail;
    // Written by fetch threads under the connect lock, read when the engine is quiet.
    std::map<std::size_t, times> fetched;
    std::map<std::size_t, std::shared_ptr<scripted_stream::script>> servers;
    std::mutex connecting;
    std::unique_ptr<mainthread> main;
    std::unique_ptr<model> current;
};

// The phase is measured from construction: with a 30 s first-fetch delay the second fetch
// comes 15 minutes after start-up, not 15 minutes after the first fetch. The same holds when
// the tick counter wraps in between.
TEST_F(engine, phase_from_construction)
{
    for (std::uint32_t start_tick : {0u, 0xffffffffu - 20 * second}) {
        add("15,0");
        start(30 * second, start_tick);
        run_until(46 * minute);
        EXPECT_EQ(fetches(0), (times{30 * second, 15 * minute, 30 * minute, 45 * minute}))
            << "start " << start_tick;
        reset();
    }
}

TEST_F(engine, mailboxes_keep_their_own_periods)
{
    add("10,0");
    add("15,0");
    start(1);
    run_until(hour);
    EXPECT_EQ(fetches(0),
              (times{1, 10 * minute, 20 * minute, 30 * minute, 40 * minute, 50 * minute, hour}));
    EXPECT_EQ(fetches(1), (times{1, 15 * minute, 30 * minute, 45 * minute, hour}));
}

// After an hour of sleep the mailbox is fetched once, and the next fetch is back on the
// quarter-hour grid it had before.
TEST_F(engine, sleep_skips_missed_periods)
{
    add("15,0");
    start(1);
    run_until(20 * minute);
    sleep_until(20 * minute + hour + 7 * second);
    run_until(2 * hour);
    EXPECT_EQ(fetches(0), (times{1, 15 * minute, 20 * minute + hour + 7 * second,
                                 hour + 30 * minute, hour + 45 * minute, 2 * hour}));
}

TEST_F(engine, failed_poll_keeps_the_interval)
{
    add("15,0", outcome::failure);
    start(1);
    run_until(31 * minute);
    EXPECT_EQ(fetches(0), (times{1, 15 * minute, 30 * minute}));
    EXPECT_EQ(box(0).interval, 15 * minute);
    EXPECT_EQ(box(0).recent.load(), -1);
    // Each failure is a pass of its own with the mailbox in it.
    auto const r = results();
    ASSERT_EQ(r.size(), 3u);
    for (auto const& m : r) EXPECT_EQ(m.boxes, std::vector<std::string>{"b0=-1/0"});
}

// Period 0: the timer never fetches it, the Fetch command does, and a success unschedules it
// again.
TEST_F(engine, period_zero_only_when_forced)
{
    add("0,0");
    start(1);
    run_until(hour);
    EXPECT_TRUE(fetches(0).empty());
    EXPECT_EQ(main->duration, 0u);
    pass(true);
    EXPECT_EQ(fetches(0), times{hour});
    EXPECT_EQ(box(0).interval, 0u);
    run_until(3 * hour);
    EXPECT_EQ(fetches(0), times{hour});
}

TEST_F(engine, forced_pass_starts_a_new_phase)
{
    add("15,0");
    add("10,0");
    start(1);
    run_until(5 * minute);
    pass(true);
    run_until(26 * minute);
    EXPECT_EQ(fetches(0), (times{1, 5 * minute, 20 * minute}));
    EXPECT_EQ(fetches(1), (times{1, 5 * minute, 15 * minute, 25 * minute}));
}

// An open IDLE connection replaces polling; the other mailboxes go on, and the timer is off
// when nothing is left to poll.
TEST_F(engine, idle_is_not_polled)
{
    add("15,1", outcome::idle);
    add("10,0");
    start(1);
    run_until(hour);
    EXPECT_EQ(fetches(0), times{1});
    EXPECT_EQ(box(0).interval, 0u);
    EXPECT_EQ(fetches(1).size(), 7u);
    EXPECT_NE(main->duration, 0u);
}

TEST_F(engine, idle_alone_leaves_the_timer_off)
{
    add("15,1", outcome::idle);
    start(1);
    run_until(hour);
    EXPECT_EQ(fetches(0), times{1});
    EXPECT_EQ(main->duration, 0u);
}

// A dropped connection is fetched at once by the retry that follows it, then while it keeps
// failing after 1 s (or less: the first retry lands on the 1 s grid), 2 s, 4 s ... up to the
// period; a success returns it to the period.
TEST_F(engine, dropped_connection_backs_off)
{
    struct {
        std::string period;
        std::uint32_t ms;
        times backoff; // gaps after the first retry
    } const cases[] = {
        {"1,1",
         minute,
         {2 * second, 4 * second, 8 * second, 16 * second, 32 * second, minute, minute}},
        {"0,1",
         0,
         {2 * second, 4 * second, 8 * second, 16 * second, 32 * second, 64 * second, 128 * second,
          256 * second, 512 * second, schedule::retry_bound, schedule::retry_bound}},
    };
    for (auto& c : cases) {
        add(c.period, outcome::idle);
        start();
        pass(true);
        run_until(10 * minute + 300);
        answers[0] = outcome::failure;
        drop(0);
        std::uint32_t dropped = main->elapsed();

        std::uint32_t until = dropped;
        for (auto g : c.backoff) until += g;
        run_until(until + second); // the first retry is at most 1 s later
        times t = fetches(0);
        ASSERT_EQ(t.size(), c.backoff.size() + 3) << "period " << c.period;
        EXPECT_EQ(t[1], dropped);
        EXPECT_GT(t[2] - t[1], 0u);
        EXPECT_LE(t[2] - t[1], second);
        EXPECT_EQ(gaps(times(t.begin() + 2, t.end())), c.backoff) << "period " << c.period;

        answers[0] = outcome::success;
        std::uint32_t last = t.back();
        run_until(last + 2 * box(0).interval + 1);
        t = fetches(0);
        if (c.ms) {
            EXPECT_EQ(t.size(), c.backoff.size() + 5);
            EXPECT_EQ(t.back() - t[t.size() - 2], c.ms);
        } else {
            EXPECT_EQ(t.size(), c.backoff.size() + 4); // fetched once more, then unscheduled
            EXPECT_EQ(main->duration, 0u);
        }
        reset();
    }
}

// One pass: its start, then one results status with both mailboxes, the totals of new and
// unseen mail, and the summary after it when that is asked for. A failed mailbox takes
// nothing from the totals. A window slow to take them changes nothing.
TEST_F(engine, a_pass_is_told_once_with_its_totals)
{
    for (auto const slow : {0ms, 30ms})
        for (std::string const summary : {"0,1", "0,0"}) {
            settings.storage("(preferences)")->write("summary", summary);
            add("15,0", outcome::success, {"1", "2"});
            add("15,0", outcome::success, {"5"});
            add("15,0", outcome::failure);
            start();
            main->slow = slow;
            pass(true);
            auto const& got = main->received;
            ASSERT_GE(got.size(), 2u);
            EXPECT_FALSE(got[0].results);
            EXPECT_EQ(got[0].command, 0);
            EXPECT_TRUE(got[1].results);
            EXPECT_EQ(got[1].recent, 3);
            EXPECT_EQ(got[1].unseen, 3u);
            EXPECT_EQ(got[1].boxes, (std::vector<std::string>{"b0=2/2", "b1=1/1", "b2=-1/0"}));
            if (summary == "0,1") {
                ASSERT_EQ(got.size(), 3u);
                EXPECT_EQ(got[2].command, model::summary_command);
            } else {
                EXPECT_EQ(got.size(), 2u);
            }
            reset();
        }
}

// What a fetch thread published before a stop reaches the window after it: the stop waits
// for the thread alone, never for the window.
TEST_F(engine, a_stop_keeps_the_results_a_fetch_thread_published)
{
    add("15,1", outcome::idle, {"4"});
    start();
    current->fetch(*main, true);
    ASSERT_TRUE(main->queued(2)) << "the pass start and the results were not published";
    current->stop(false);
    EXPECT_EQ(box(0).state.load(), model::mbox::run_state::idle);
    main->pump();
    auto const r = results();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].boxes, std::vector<std::string>{"b0=1/1"});
    EXPECT_EQ(r[0].recent, 1);
    EXPECT_EQ(r[0].unseen, 1u);
}

// A window that takes its results late reads them as they were: a pass that ran meanwhile
// and replaced the mailbox's lists changes nothing in what it was given.
TEST_F(engine, late_results_are_read_as_they_were)
{
    add("15,0", outcome::success, {"1", "2"});
    start();
    bool again = false;
    main->during_results = [&] {
        if (again) return;
        again = true;
        mail[0] = {"3"};
        current->fetch(*main, true);
        ASSERT_TRUE(main->queued(2)) << "the second pass did not publish its results";
        std::lock_guard<std::mutex> hold(box(0).lock);
        ASSERT_EQ(box(0).mails.size(), 1u) << "the second pass did not replace the list";
    };
    main->slow = 20ms;
    pass(true);
    settle();
    auto const r = results();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].boxes, std::vector<std::string>{"b0=2/2"});
    EXPECT_EQ(r[0].unseen, 2u);
    EXPECT_EQ(r[1].boxes, std::vector<std::string>{"b0=1/1"});
    EXPECT_EQ(r[1].unseen, 1u);
}

// Counts past 16 bits reach the window whole.
TEST_F(engine, large_counts_reach_the_window_whole)
{
    std::vector<std::string> uids;
    for (int i = 1; i <= 70000; ++i) uids.push_back(std::to_string(i));
    add("15,0", outcome::success, uids);
    start();
    current->fetch(*main, true);
    // The fetch of so many headers takes seconds in the sanitizer builds.
    auto const begin = std::chrono::steady_clock::now();
    while (results().empty() && std::chrono::steady_clock::now() - begin < 240s)
        if (main->queued(1)) main->pump();
    auto const r = results();
    ASSERT_FALSE(r.empty()) << "no results within four minutes";
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].recent, 70000);
    EXPECT_EQ(r[0].unseen, 70000u);
    EXPECT_EQ(r[0].boxes, std::vector<std::string>{"b0=70000/70000"});
}
// An IDLE server that pushes a new message after each fetch while the window sleeps over
// every status: each push still reaches the window as a status of its own, in order, and
// each reads the mails as they were when it was published.
TEST_F(engine, a_slow_window_loses_no_result_and_reads_none_stale)
{
    constexpr int pushes = 12;
    add("15,1", outcome::idle);
    start();
    auto const header = [](int uid) {
        std::string const fields = "Subject: m" + std::to_string(uid) + "\r\n\r\n";
        return "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) +
               " BODY[HEADER.FIELDS (SUBJECT FROM DATE)] {" + std::to_string(fields.size()) +
               "}\r\n" + fields + ")\r\n$ OK\r\n";
    };
    scripted_stream::serve = [&](scripted_stream::connection const&) {
        auto s = std::make_shared<scripted_stream::script>();
        s->say("* OK ready\r\n")
            .answer("* CAPABILITY IMAP4rev1 IDLE\r\n$ OK\r\n")
            .answer("$ OK logged in\r\n")
            .answer("$ OK\r\n")
            .answer("* SEARCH 1\r\n$ OK\r\n")
            .answer(header(1))
            .answer("+ idling\r\n");
        std::string found = " 1";
        for (int uid = 2; uid <= pushes; ++uid) {
            found += " " + std::to_string(uid);
            s->say("* " + std::to_string(uid) + " EXISTS\r\n")
                .answer("$ OK done\r\n")
                .answer("* SEARCH" + found + "\r\n$ OK\r\n")
                .answer(header(uid))
                .answer("+ idling\r\n");
        }
        s->hold();
        std::lock_guard<std::mutex> hold(connecting);
        servers[0] = s;
        return s;
    };
    main->slow = 15ms;
    pass(true);
    auto const r = results();
    ASSERT_EQ(r.size(), std::size_t(pushes));
    std::vector<std::string> subjects;
    for (int uid = 1; uid <= pushes; ++uid) {
        subjects.push_back("m" + std::to_string(uid));
        SCOPED_TRACE(uid);
        EXPECT_EQ(r[uid - 1].boxes, std::vector<std::string>{"b0=1/" + std::to_string(uid)});
        EXPECT_EQ(r[uid - 1].unseen, std::size_t(uid));
        EXPECT_EQ(r[uid - 1].subjects, subjects);
    }
}
} // namespace
