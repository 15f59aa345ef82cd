#include "mailbox/engine/model.h"

#include "mailbox/engine/bearer.h"
#include "mailbox/engine/sound.h"
#include "mailbox/protocol/backend.h"
#include "setting/mailboxkeys.h"
#include "setting/password.h"
#include "setting/preferencekeys.h"
#include "setting/repository.h"
#include "setting/section.h"
#include "text/text.h"
#include "text/uri.h"
#include "winsock/winsock.h"

#include <algorithm>
#include <thread>

namespace {
int family_of(int ip)
{
    switch (ip) {
    case 4:
        return winsock::ipv4;
    case 6:
        return winsock::ipv6;
    default:
        return winsock::unspecified;
    }
}

} // namespace

model::model(results_sender& sender, passclock::source ticks)
    : _sender(sender), _clock(std::move(ticks))
{
    mbox* last = nullptr;
    auto [names, caches] = setting::mailbox_and_cache_names();
    for (auto const& name : names) {
        auto box = std::make_unique<mbox>(*this);
        auto section = setting::mailbox_section(name);
        box->name = name;
        auto keys = setting::mailboxkeys::read(*section, setting::read_password);
        box->uri_setting = keys.uri;
        box->uri = uri::parse(box->uri_setting);
        box->password = keys.password;
        box->family = family_of(keys.ip);
        box->verify = keys.verify;
        box->period = box->interval = period_ms(static_cast<int>(keys.minutes));
        box->idle_requested = keys.immediately != 0;
        box->sound = keys.played_sound();
        box->tls = box->tls_remembered = keys.upgraded();
        engine::give_bearer(*box, name, keys);
        box->recent = 0;
        box->cache = box->saved_cache = setting::read_cache(uri::compose(box->uri));
        box->published = box->snapshot(false);

        _boxes.push_back(std::move(box));
        if (last)
            last->next = _boxes.back().get();
        else
            mailboxes = _boxes.back().get();
        last = _boxes.back().get();
    }

    for (auto& name : caches)
        if (std::none_of(_boxes.begin(), _boxes.end(), [&](auto const& box) {
                return setting::same_section(setting::cache_name(uri::compose(box->uri)), name);
            }))
            _stale_caches.push_back(std::move(name));

    // The cache sections stay in the file while the engine runs, so a crash loses only what
    // changed since; stop writes them back. Starting writes no cache: the system would write
    // the whole file again, and lines of it that were written by hand with it.
    summary_on_new = setting::preferencekeys::read(*setting::preferences()).summary_show;
}

model::~model()
{
    try {
        stop(true);
    } catch (...) {
        // Mutex failures are not expected; each mailbox still stops its thread when it goes.
    }
}

void model::fetch(pass_timer& timer, bool force)
{
    if (_stopping) return;
    if (force) stop(false);
    std::unique_lock<std::mutex> hold(_lock);

    std::vector<mbox*> start;
    std::uint32_t next = plan(_boxes, _clock.lap(), force, [&](mbox& box) {
        if (box.state == mbox::run_state::idle) start.push_back(&box);
    });
    if (next)
        timer.arm(next);
    else
        timer.disarm();
    // After the stop of a forced pass, which should come as soon as it is asked for.
    remember_tls();

    if (start.empty()) return;
    bool const quiet = offline && std::all_of(start.begin(), start.end(),
                                              [](mbox* b) { return b->failure_shown; });
    if (!quiet && !_announced) {
        _sender.publish(std::make_unique<fetch_status>());
        _announced = true;
    }
    for (mbox* box : start) {
        auto running_copy = std::make_shared<mailbox_snapshot>(*box->published);
        running_copy->fetching = true;
        box->published = std::move(running_copy);
        // An IDLE connection that reported and dropped during this pass starts again in it;
        // the results message names it once.
        bool const listed = std::find(reported.begin(), reported.end(), box) != reported.end();
        if (!listed) reported.push_back(box);
        ++running;
        std::unique_lock<std::mutex> wait(box->lock);
        try {
            launch(*box);
        } catch (...) {
            if (!listed) reported.pop_back();
            if (--running == 0) _announced = false;
            throw;
        }
        // The thread marks itself running before anything else: until then a stop would take
        // it for idle, return, and leave the thread to run on over a stopped engine.
        box->changed.wait(wait, [box] { return box->state != mbox::run_state::idle; });
    }
}

void model::launch(mbox& box)
{
    std::erase_if(_workers, [](worker const& w) { return w.ended->load(); });
    _workers.reserve(_workers.size() + 1);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([&box, ended] {
        box.run();
        *ended = true;
    });
    _workers.push_back({std::move(ended), std::move(thread)});
}

void model::report(mbox& box, bool pass_done, bool idling)
{
    // Copied before the model lock, which other reports and the passes wait for.
    auto now = box.snapshot(false);
    std::lock_guard<std::mutex> hold(_lock);
    box.published = std::move(now);
    if (pass_done) {
        --running;
        if (idling)
            box.idles();
        else
            box.polled(box.recent >= 0);
        bool const failed = box.recent < 0;
        if (failed && offline && box.failure_shown) {
            reported.erase(std::remove(reported.begin(), reported.end(), &box), reported.end());
            _hushed = true;
        }
        box.failure_shown = failed;
    } else if (idling) {
        if (std::find(reported.begin(), reported.end(), &box) == reported.end())
            reported.push_back(&box);
    } else {
        box.restart();
    }
    if (running == 0) results();
}

void model::results()
{
    bool const silent = _hushed && !_announced && reported.empty();
    _announced = _hushed = false;
    if (silent) return;
    auto status = std::make_unique<fetch_status>();
    status->done = true;
    for (auto const& box : _boxes) {
        status->recent += std::max(box->published->recent, 0);
        status->unseen += box->published->mails.size();
    }
    // In the configured order, whatever order the mailboxes reported in.
    for (auto const& box : _boxes)
        if (std::find(reported.begin(), reported.end(), box.get()) != reported.end())
            status->reporting.push_back(box->published);
    bool const show = status->recent != 0 && summary_on_new != 0 &&
                      std::any_of(status->reporting.begin(), status->reporting.end(),
                                  [](auto const& box) { return box->recent > 0; });
    reported.clear();
    _sender.publish(std::move(status));
    if (show) _sender.command(summary_command);
}

std::vector<std::shared_ptr<const mailbox_snapshot>> model::snapshots()
{
    std::lock_guard<std::mutex> hold(_lock);
    std::vector<std::shared_ptr<const mailbox_snapshot>> all;
    for (auto const& box : _boxes) all.push_back(box->published);
    return all;
}

void model::stop(bool save)
{
    struct stopping {
        bool& flag;
        bool const was;
        explicit stopping(bool& flag) : flag(flag), was(flag) { flag = true; }
        ~stopping() { flag = was; }
    } during(_stopping);
    for (auto const& box : _boxes) box->stop();
    // Nothing a thread does after its mailbox went idle waits for this thread: the retry
    // command is posted.
    _workers.clear();
    {
        std::lock_guard<std::mutex> hold(_lock);
        for (auto const& box : _boxes) {
            if (box->published->fetching) box->published = box->snapshot(false);
            if (!box->interval) box->restart();
            // What comes after a stop is news again, also a failure told before it.
            box->failure_shown = false;
        }
        running = 0;
        reported.clear();
        _announced = _hushed = false;
    }
    if (!save) return;
    remember_tls();
    // Each write makes the system rewrite the whole file, however long a value in it is:
    // only a cache that changed is written, as one section.
    for (auto const& box : _boxes) {
        try {
            std::vector<std::string> cache;
            {
                std::lock_guard<std::mutex> hold(box->lock);
                cache = box->cache;
            }
            if (cache == box->saved_cache) continue;
            setting::write_cache(uri::compose(box->uri), cache);
            box->saved_cache = std::move(cache);
        } catch (...) {
            // One mailbox's cache that cannot be written does not keep the others.
        }
    }
    for (auto const& name : _stale_caches) setting::current().erase(name);
    _stale_caches.clear();
}

std::vector<std::string> model::signin_needed()
{
    std::vector<std::string> names;
    for (auto const& box : _boxes) {
        std::lock_guard<std::mutex> hold(box->lock);
        if (box->failure.what == failure::kind::expired) names.push_back(box->name);
    }
    return names;
}

void model::remember_tls()
{
    for (auto const& box : _boxes) {
        if (box->tls_remembered || !box->tls) continue;
        box->tls_remembered = true;
        auto section = setting::mailbox_section(box->name);
        if (section->read(setting::mailboxkeys::uri_key) == box->uri_setting)
            section->write(setting::mailboxkeys::tls_key, "1");
    }
}

void model::disconnect_gone(std::vector<std::string> const& present)
{
    for (auto const& box : _boxes) {
        std::lock_guard<std::mutex> hold(box->lock);
        if (box->current && !box->address.empty() &&
            std::find(present.begin(), present.end(), box->address) == present.end())
            box->current->cancel();
    }
}

std::shared_ptr<const mailbox_snapshot> model::mbox::snapshot(bool fetching)
{
    auto copy = std::make_shared<mailbox_snapshot>();
    copy->name = name;
    copy->recent = recent;
    copy->fetching = fetching;
    std::lock_guard<std::mutex> hold(lock);
    copy->mails = mails;
    copy->failure = failure;
    return copy;
}

model::mbox::~mbox()
{
    try {
        stop();
    } catch (...) {
    }
}

void model::mbox::run()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        state = run_state::running;
        changed.notify_all();
    }
    // A failed fetch shows as recent = -1, which the fetch set first; its failure tells the
    // windows why.
    ::failure why;
    try {
        fetch(idle_requested);
    } catch (...) {
        why = ::failure::caught();
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        failure = std::move(why);
    }
    finish(false);
}

void model::mbox::progress(bool idle)
{
    if (state == run_state::stopping) throw error(failure::kind::other, "EXIT");
    if (!idle) return;
    {
        std::lock_guard<std::mutex> hold(lock);
        // Fetch thread: the stream stays put while the connection idles.
        address = current && current->stream() ? current->stream()->local() : std::string();
    }
    finish(true);
}

void model::mbox::finish(bool idle)
{
    bool was = idling;
    idling = idle;
    if (state != run_state::stopping) {
        if (recent > 0) {
            try {
                play_sound(sound);
            } catch (...) {
            }
        }
        try {
            owner.report(*this, !was, idle);
        } catch (...) {
        }
    }
    if (idle) return;

    bool retry;
    results_sender& sender = owner._sender;
    {
        std::lock_guard<std::mutex> hold(lock);
        // A stop that came during the report wants the mailbox left alone.
        retry = was && state != run_state::stopping;
        address.clear();
        state = run_state::idle;
        changed.notify_all();
    }
    // This object may be gone from here on: stop returns as soon as the state is idle.
    if (retry) sender.command(retry_command);
}

void model::mbox::stop()
{
    std::unique_lock<std::mutex> hold(lock);
    if (state == run_state::idle) return;
    state = run_state::stopping;
    if (current) current->cancel();
    changed.wait(hold, [this] { return state == run_state::idle; });
}
