// How a cycle follows the machine's sleep and network. Before a suspend it ends the
// connections like the end of a logon does; after a resume it fetches every mailbox as the
// Fetch command does, as soon as the network is back. A network change ends the IDLE
// connections whose address went away (nothing else would notice them dead before a long
// time-out) and, when connectivity returns, fetches every mailbox again if one of them
// failed meanwhile; while there is none the engine keeps repeated failures quiet. Main
// thread only.
#pragma once

#include <functional>

#include "app/enginetimer.h"
#include "app/networkwatch.h"
#include "mailbox/engine/model.h"
#include "window/framework/window.h"

class connectivity : public window::timer {
public:
    using reader = std::function<netstate()>;
    // How long a resume waits for the network before it fetches anyway: a machine whose
    // mail servers need no network, or whose network never tells, still fetches.
    static constexpr UINT patience = 20000;
    // A second resume this soon after one without a suspend between is its twin.
    static constexpr DWORD twin = 10000;

    // `read` tells the state of the network; the engine and its timer must outlive this
    // object.
    explicit connectivity(enginetimer& passes, reader read = readnetwork);

    void suspend(window& source);
    void resume(window& source);
    // The network changed (or may have).
    void changed(window& source);
    // The resume's wait for the network ran out.
    void wakeup(window& source) override;

    bool waiting() const noexcept { return _waiting; }

private:
    void fetch(window& source);
    // Some mailbox's last fetch failed (or one is running).
    bool failing() const;

    enginetimer& _passes;
    model& _model;
    reader _read;
    bool _connected;
    // Between a suspend and the next resume.
    bool _asleep = false;
    // A resume waits for the network.
    bool _waiting = false;
    bool _resumed = false;
    DWORD _resumedat = 0;
};

namespace cmd {
class suspend : public window::command {
public:
    explicit suspend(connectivity& link) : _link(link) {}
    void execute(window& source) override { _link.suspend(source); }

private:
    connectivity& _link;
};

class resume : public window::command {
public:
    explicit resume(connectivity& link) : _link(link) {}
    void execute(window& source) override { _link.resume(source); }

private:
    connectivity& _link;
};

class network : public window::command {
public:
    explicit network(connectivity& link) : _link(link) {}
    void execute(window& source) override { _link.changed(source); }

private:
    connectivity& _link;
};
} // namespace cmd
