#include <gtest/gtest.h>

#include "mailbox/schedule.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {
constexpr std::uint32_t second = 1000;
constexpr std::uint32_t minute = 60 * second;
constexpr std::uint32_t hour = 60 * minute;

// The engine's timer loop over a counter instead of the system tick: the timer fires exactly
// when it is due, every fetch reports at once with the outcome the test chose.
class clockwork {
public:
    enum outcome { success, failure, idle };

    explicit clockwork(std::uint32_t start = 0) : _start(start), _now(start) {}

    // Adds a mailbox; its fetches report `result` until changed.
    std::size_t add(std::uint32_t period, outcome result = success)
    {
        _boxes.push_back(std::make_unique<box>(period, _boxes.size(), result));
        return _boxes.size() - 1;
    }
    schedule& operator[](std::size_t i) { return *_boxes[i]; }
    void answer(std::size_t i, outcome result) { _boxes[i]->result = result; }

    // What start-up does: the first pass after the first-fetch delay.
    void arm(std::uint32_t ms)
    {
        _timer = ms;
        _armed = _now;
    }
    // A pass outside the timer (the Fetch and retry commands).
    void pass(bool force)
    {
        _timer = plan(_boxes, _clock.lap(), force, [&](box& b) {
            _fetches.push_back({b.index, _now - _start});
            if (b.result == idle)
                b.idles();
            else
                b.polled(b.result == success);
        });
        _armed = _now;
    }
    // The Fetch command: stopping reschedules the unscheduled mailboxes, then a forced pass.
    void fetch_command()
    {
        for (auto& b : _boxes)
            if (!b->interval) b->restart();
        pass(true);
    }
    // Lets the timer run until `t` after the start.
    void run_until(std::uint32_t t)
    {
        while (_timer && (_armed - _start) + _timer <= t) {
            _now = _armed + _timer;
            pass(false);
        }
        _now = _start + t;
    }
    // The machine sleeps until `t`; the timer fires when it wakes.
    void sleep_until(std::uint32_t t)
    {
        _now = _start + t;
        if (_timer) pass(false);
    }
    std::uint32_t now() const { return _now - _start; }
    bool armed() const { return _timer != 0; }

    // The times (since the start) at which mailbox `i` was fetched.
    std::vector<std::uint32_t> fetches(std::size_t i) const
    {
        std::vector<std::uint32_t> times;
        for (auto& f : _fetches)
            if (f.index == i) times.push_back(f.time);
        return times;
    }

private:
    struct box : schedule {
        box(std::uint32_t period, std::size_t index, outcome result)
            : schedule(period), index(index), result(result)
        {
        }
        std::size_t index;
        outcome result;
    };
    struct fetch {
        std::size_t index;
        std::uint32_t time;
    };

    std::uint32_t _start;
    std::uint32_t _now;
    passclock _clock{[this] { return _now; }};
    std::vector<std::unique_ptr<box>> _boxes;
    std::uint32_t _timer = 0;
    std::uint32_t _armed = 0;
    std::vector<fetch> _fetches;
};

using times = std::vector<std::uint32_t>;

// Differences between successive times.
times gaps(times const& t)
{
    times d;
    for (std::size_t i = 1; i < t.size(); ++i) d.push_back(t[i] - t[i - 1]);
    return d;
}
} // namespace

TEST(period_ms, minutes_to_milliseconds)
{
    struct {
        long minutes;
        std::uint32_t ms;
    } const cases[] = {
        {15, 15 * minute},
        {1, minute},
        {0, 0},
        {-5, 0},
        {71582, 71582u * minute}, // the longest period that fits
        {71583, 71582u * minute}, // would wrap: clamped instead
        {2147483647, 71582u * minute},
    };
    for (auto& c : cases) EXPECT_EQ(period_ms(c.minutes), c.ms) << c.minutes;
}

// The phase is measured from construction: with a 30 s first-fetch delay the second fetch
// comes 15 minutes after start-up, not 15 minutes after the first fetch. The same holds when
// the tick counter wraps in between.
TEST(schedule, phase_from_construction)
{
    for (std::uint32_t start : {0u, 0xffffffffu - 20 * second}) {
        clockwork w(start);
        w.add(15 * minute);
        w.arm(30 * second);
        w.run_until(46 * minute);
        EXPECT_EQ(w.fetches(0), (times{30 * second, 15 * minute, 30 * minute, 45 * minute}))
            << "start " << start;
    }
}

TEST(schedule, mailboxes_keep_their_own_periods)
{
    clockwork w;
    w.add(10 * minute);
    w.add(15 * minute);
    w.arm(1);
    w.run_until(hour);
    EXPECT_EQ(w.fetches(0),
              (times{1, 10 * minute, 20 * minute, 30 * minute, 40 * minute, 50 * minute, hour}));
    EXPECT_EQ(w.fetches(1), (times{1, 15 * minute, 30 * minute, 45 * minute, hour}));
}

// After an hour of sleep the mailbox is fetched once, and the next fetch is back on the
// quarter-hour grid it had before.
TEST(schedule, sleep_skips_missed_periods)
{
    clockwork w;
    w.add(15 * minute);
    w.arm(1);
    w.run_until(20 * minute);
    w.sleep_until(20 * minute + hour + 7 * second);
    w.run_until(2 * hour);
    EXPECT_EQ(w.fetches(0), (times{1, 15 * minute, 20 * minute + hour + 7 * second,
                                   hour + 30 * minute, hour + 45 * minute, 2 * hour}));
}

TEST(schedule, failed_poll_keeps_the_interval)
{
    clockwork w;
    w.add(15 * minute, clockwork::failure);
    w.arm(1);
    w.run_until(31 * minute);
    EXPECT_EQ(w.fetches(0), (times{1, 15 * minute, 30 * minute}));
    EXPECT_EQ(w[0].interval, 15 * minute);
}

// Period 0: the timer never fetches it, the Fetch command does, and a success unschedules it
// again.
TEST(schedule, period_zero_only_when_forced)
{
    clockwork w;
    w.add(0);
    w.arm(1);
    w.run_until(hour);
    EXPECT_TRUE(w.fetches(0).empty());
    EXPECT_FALSE(w.armed());
    w.fetch_command();
    EXPECT_EQ(w.fetches(0), times{hour});
    EXPECT_EQ(w[0].interval, 0u);
    w.run_until(3 * hour);
    EXPECT_EQ(w.fetches(0), times{hour});
}

TEST(schedule, forced_pass_starts_a_new_phase)
{
    clockwork w;
    w.add(15 * minute);
    w.add(10 * minute);
    w.arm(1);
    w.run_until(5 * minute);
    w.pass(true);
    w.run_until(26 * minute);
    EXPECT_EQ(w.fetches(0), (times{1, 5 * minute, 20 * minute}));
    EXPECT_EQ(w.fetches(1), (times{1, 5 * minute, 15 * minute, 25 * minute}));
}

// An open IDLE connection replaces polling; the other mailboxes go on, and the timer is off
// when nothing is left to poll.
TEST(schedule, idle_is_not_polled)
{
    clockwork w;
    w.add(15 * minute, clockwork::idle);
    w.add(10 * minute);
    w.arm(1);
    w.run_until(hour);
    EXPECT_EQ(w.fetches(0), times{1});
    EXPECT_EQ(w[0].interval, 0u);
    EXPECT_EQ(w.fetches(1).size(), 7u);

    clockwork alone;
    alone.add(15 * minute, clockwork::idle);
    alone.arm(1);
    alone.run_until(hour);
    EXPECT_FALSE(alone.armed());
}

// A dropped connection is fetched at once by the retry that follows it, then while it keeps
// failing after 1 s (or less: the first retry lands on the 1 s grid), 2 s, 4 s ... up to the
// period; a success returns it to the period.
TEST(schedule, dropped_connection_backs_off)
{
    struct {
        std::uint32_t period;
        times backoff; // gaps after the first retry
    } const cases[] = {
        {minute, {2 * second, 4 * second, 8 * second, 16 * second, 32 * second, minute, minute}},
        {0,
         {2 * second, 4 * second, 8 * second, 16 * second, 32 * second, 64 * second, 128 * second,
          256 * second, 512 * second, schedule::retry_bound, schedule::retry_bound}},
    };
    for (auto& c : cases) {
        clockwork w;
        w.add(c.period, clockwork::idle);
        w.fetch_command();
        w.run_until(10 * minute + 300);
        w[0].restart();
        w.answer(0, clockwork::failure);
        w.pass(false);
        std::uint32_t dropped = w.now();

        std::uint32_t until = dropped;
        for (auto g : c.backoff) until += g;
        w.run_until(until + second); // the first retry is at most 1 s later
        times t = w.fetches(0);
        ASSERT_EQ(t.size(), c.backoff.size() + 3) << "period " << c.period;
        EXPECT_EQ(t[1], dropped);
        EXPECT_GT(t[2] - t[1], 0u);
        EXPECT_LE(t[2] - t[1], second);
        EXPECT_EQ(gaps(times(t.begin() + 2, t.end())), c.backoff) << "period " << c.period;

        w.answer(0, clockwork::success);
        std::uint32_t last = t.back();
        w.run_until(last + 2 * w[0].interval + 1);
        t = w.fetches(0);
        if (c.period) {
            EXPECT_EQ(t.size(), c.backoff.size() + 5);
            EXPECT_EQ(t.back() - t[t.size() - 2], c.period);
        } else {
            EXPECT_EQ(t.size(), c.backoff.size() + 4); // fetched once more, then unscheduled
            EXPECT_FALSE(w.armed());
        }
    }
}
