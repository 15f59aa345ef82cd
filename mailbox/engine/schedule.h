// When each mailbox is fetched next: the polling arithmetic of the engine, apart from threads
// and windows so that it runs against any tick source. All times are milliseconds of a 32-bit
// tick counter that wraps after about 49.7 days; differences are taken modulo 2^32.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

// The fetch period of a "period" setting given in minutes: 0 (fetched only on request) for
// minutes below 1, and the longest representable period for minutes that would overflow.
std::uint32_t period_ms(long minutes);

// The schedule of one mailbox. The engine's model lock guards it.
struct schedule {
    // A connection that ended or was stopped is fetched at the next pass and then, while it
    // keeps failing, after 1 s, 2 s, 4 s ... up to the period.
    static constexpr std::uint32_t first_retry = 1000;
    // Mailboxes with period 0 back off up to this bound instead, so that a server that keeps
    // failing is not asked again every second.
    static constexpr std::uint32_t retry_bound = 15 * 60000;

    explicit schedule(std::uint32_t period = 0) : period(period), interval(period) {}

    // The configured period; 0 = never fetched by the timer.
    std::uint32_t period;
    // The current polling interval; 0 = not scheduled (an IDLE connection replaces polling,
    // or the period is 0).
    std::uint32_t interval;
    // Time until the mailbox is next due.
    std::uint32_t left = 0;

    // One pass over a scheduled mailbox, `elapsed` after the previous pass: whether it is due
    // now. A due mailbox keeps its phase (missed periods are skipped, not made up); a forced
    // one starts a new phase now. Backs the interval off towards the period.
    bool due(std::uint32_t elapsed, bool force);
    // The first report of a fetch that does not idle. After a failure the interval is kept, so
    // the mailbox comes due again after its current interval.
    void polled(bool success)
    {
        if (success) interval = period;
    }
    // The fetch idles: an open IDLE connection replaces polling.
    void idles() { interval = 0; }
    // Fetch at the next pass, then back off from first_retry.
    void restart()
    {
        interval = first_retry;
        left = 0;
    }
};

// One scheduling pass: every scheduled entry of `boxes` (a range of pointers to objects
// derived from schedule) is advanced by `elapsed` and handed to `start` when it is due.
// Returns the time until the next entry is due, 0 when none is scheduled.
template <typename Boxes, typename Start>
std::uint32_t plan(Boxes& boxes, std::uint32_t elapsed, bool force, Start&& start)
{
    std::uint32_t next = 0;
    for (auto& box : boxes) {
        schedule& s = *box;
        if (!s.interval) continue;
        if (s.due(elapsed, force)) start(*box);
        if (!next || s.left < next) next = s.left;
    }
    return next;
}

// The tick count of the previous pass, read from an injectable tick source (the system's
// tick count in the program, a counter in tests).
class passclock {
public:
    using source = std::function<std::uint32_t()>;
    explicit passclock(source ticks) : _ticks(std::move(ticks)), _last(_ticks()) {}
    // The time since the previous lap (or construction); starts the next one.
    std::uint32_t lap()
    {
        std::uint32_t now = _ticks();
        std::uint32_t elapsed = now - _last;
        _last = now;
        return elapsed;
    }

private:
    source _ticks;
    std::uint32_t _last;
};
