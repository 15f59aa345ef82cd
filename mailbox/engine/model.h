// The fetch engine: owns the configured mailboxes, decides when each one is fetched, runs
// every fetch on a thread of its own (which stays connected while an IMAP4 server pushes
// changes) and hands the main thread a snapshot of each pass through a results_sender.
//
// Threads and locks: the main thread runs the passes (timer and commands), stop and the
// destructor; fetch threads call report. The model lock guards `reported`, the snapshots, the
// schedules and the writes of `running`; each mailbox's `lock` guards its state, `current` and
// its lists. A pass takes the model lock, then mailbox locks; nothing takes the model lock
// while it holds a mailbox lock. Nothing here waits for a window: a report only queues its
// snapshot, so the model lock is never held for long.
//
// The engine knows no window: it is handed a pass_timer for each pass and a results_sender,
// which the program makes of the main window's timer and its status queue.
#pragma once

#include "mailbox/engine/pass_timer.h"
#include "mailbox/engine/results_sender.h"
#include "mailbox/engine/schedule.h"
#include "mailbox/engine/snapshot.h"
#include "mailbox/protocol/mailbox.h"
#include "resources/commands.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class model {
public:
    class mbox;

    // Commands the engine asks the main window for: the summary opened for new mail, and a
    // pass after a dropped connection.
    static constexpr int summary_command = CMD_NEWS_SUMMARY;
    static constexpr int retry_command = CMD_RETRY;

    // Loads the mailboxes from the settings and takes their caches into memory. Of the file it
    // writes only what read_password writes: a password kept in clear text is stored
    // protected. Passes are timed by `ticks` and told through `sender`, which must outlive
    // the engine.
    model(results_sender& sender, passclock::source ticks);
    // Stops every fetch and writes the caches back.
    ~model();

    // A scheduling pass on the main thread, which arms `timer` for the next one; `force`
    // stops every fetch first and starts every scheduled mailbox now.
    void fetch(pass_timer& timer, bool force);
    // From a fetch thread: `pass_done` for the first report of its run, `idling` while it
    // keeps an IDLE connection open.
    void report(mbox& box, bool pass_done, bool idling);
    // Stops every fetch and waits for the threads; `save` writes the caches that changed to
    // the settings and deletes those of mailboxes that are gone.
    void stop(bool save);
    // Ends the IDLE connections whose local address is not among `present` (numeric
    // texts): a connection whose address went with a network change is dead, but nothing
    // would notice before the time-out. Each retries like any dropped connection. Main thread.
    void disconnect_gone(std::vector<std::string> const& present);
    // The last snapshot of every mailbox, in the configured order. Any thread.
    std::vector<std::shared_ptr<const mailbox_snapshot>> snapshots();

    // The names of the mailboxes whose last fetch ended because their sign-in expired, in
    // the order of their sections: they need the user to sign in again. Main thread.
    std::vector<std::string> signin_needed();

    // The first configured mailbox; the rest follow through mailbox::next in the order of
    // their sections. Main thread only.
    mbox* mailboxes = nullptr;
    // Mailboxes started in the current pass that have not reported yet. Read without the
    // lock by the menu state of the commands, where a stale value only affects the display.
    std::atomic<int> running{0};
    // "Show summary when get mail".
    int summary_on_new = 0;
    // Set while the machine has no network: a mailbox whose failure was shown fails again
    // quietly, left out of the results message, and a pass of such mailboxes alone shows
    // neither its start nor its end. Written by the main thread.
    std::atomic<bool> offline{false};

private:
    void results();
    // Writes "tls" into the section of each mailbox whose server was upgraded to TLS since
    // the start. Main thread.
    void remember_tls();

    results_sender& _sender;
    // Set while stop runs: a pass asked for by a message handled during it would start
    // fetches that the stop is about to end.
    bool _stopping = false;
    std::mutex _lock;
    passclock _clock;
    // The mailboxes started in the current pass and the idling ones that reported since the
    // last results message.
    std::vector<mbox*> reported;
    // The cache sections of mailboxes that are gone, found at the start; the first save
    // deletes them. Main thread.
    std::vector<std::string> _stale_caches;
    // The start of the current pass was published; a quiet failure was left out of it.
    bool _announced = false;
    bool _hushed = false;
    // Every fetch thread not joined yet, with the flag it sets as its very last act: after
    // its mailbox went idle a thread may still post the retry command, so a stop joins them
    // all and no thread runs on into the end of the process; a pass joins those that ended.
    // Never detached: the runtime's detach now and then corrupts the start of a later thread.
    // Main thread only. Destroyed after the mailboxes, which tell the threads to end, so that
    // no join waits for ever.
    struct worker {
        std::shared_ptr<std::atomic<bool>> ended;
        std::jthread thread;
    };
    std::vector<worker> _workers;
    // Starts the fetch thread of `box`, joining those that ended meanwhile.
    void launch(mbox& box);
    // Declared last so that the mailboxes, which stop their threads, go first.
    std::vector<std::unique_ptr<mbox>> _boxes;
};

class model::mbox : public mailbox, public schedule {
public:
    enum class run_state : int { idle, running, stopping };

    explicit mbox(model& owner) : owner(owner) {}
    // Stops the fetch thread first.
    ~mbox() override;

    // Its lists and counts as they are now. Takes `lock`.
    std::shared_ptr<const mailbox_snapshot> snapshot(bool fetching);

    // Body of the fetch thread.
    void run();
    // From mailbox::fetch: a cancellation point before the login, and the results so far
    // before each IDLE wait.
    void progress(bool idle) override;
    // The thread's report: with idle before an IDLE wait, without when the thread ends.
    void finish(bool idle);
    // Asks the thread to end, cancels its connection and waits until it has. Main thread.
    void stop();

    model& owner;
    // Signalled under `lock` whenever `state` changes.
    std::condition_variable changed;
    // Written under `lock`; the fetch thread reads it without.
    std::atomic<run_state> state{run_state::idle};
    // "Immediately if possible".
    bool idle_requested = false;
    // The fetch thread is in its IDLE loop. Fetch thread only.
    bool idling = false;
    // A sound file or a system sound event name, possibly empty.
    std::string sound;
    // The local address of the connection while it idles, numeric; empty when unknown.
    // Guarded by `lock`.
    std::string address;
    // The last result was a failure and was reported. Guarded by the model lock.
    bool failure_shown = false;
    // What the windows were last given of it. Guarded by the model lock.
    std::shared_ptr<const mailbox_snapshot> published;
    // The "uri" value the mailbox was loaded from: the memory of a TLS upgrade belongs to
    // that server, so it is written only while the section still names it.
    std::string uri_setting;
    // The settings hold the memory of a TLS upgrade. Main thread.
    bool tls_remembered = false;
    // The cache as the settings file holds it, so a stop writes only one that changed
    // without reading the file to find out. Main thread.
    std::vector<std::string> saved_cache;
};
