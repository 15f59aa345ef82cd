// What the Windows tests of the engine share: a message pump that waits for a condition, a
// thread count, and a window that writes down what the engine tells it.
#pragma once

#include "mailbox/engine/model.h"
#include "text/win32error.h"
#include "text/win32handle.h"
#include "window/framework/window.h"

#include <windows.h>

#include <tlhelp32.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// Generous: the CI machine may be loaded, and a failing test should still end.
constexpr DWORD patience = 60000;

// Delivers the messages that other threads send to this thread's windows until `done`.
template <typename Done> bool pump_until(Done done)
{
    DWORD const start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > patience) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

inline int threads_of_this_process()
{
    win32::handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    return count;
}

// The engine's timer on a window, armed the way the program arms it.
class window_passes : public window::timer, public pass_timer {
public:
    window_passes(model& engine, window& target) : _model(engine), _target(target) {}
    void wakeup(window&) override { _model.fetch(*this, false); }
    using window::timer::arm;
    using window::timer::disarm;
    void arm(std::uint32_t ms) override { window::timer::arm(_target, ms); }
    void disarm() noexcept override { window::timer::disarm(_target); }
    model& engine() const { return _model; }

private:
    model& _model;
    window& _target;
};

// A top-level window that writes down the statuses the engine queues for it, taken when a
// posted message says so as the main window takes them, and runs the engine's retry command
// like the main window does.
class recorder : public appwindow, public results_sender {
public:
    static constexpr UINT take_message = WM_APP;

    void publish(std::unique_ptr<const fetch_status> status) override
    {
        std::lock_guard<std::mutex> hold(_lock);
        _queue.push_back(std::move(status));
        PostMessageW(hwnd(), take_message, 0, 0);
    }
    void command(int id) override
    {
        std::lock_guard<std::mutex> hold(_lock);
        PostMessageW(hwnd(), WM_COMMAND, MAKEWPARAM(0, id), 0);
    }

    // An engine that tells this window, over the system's tick count.
    std::unique_ptr<model> make_engine() { return std::make_unique<model>(*this, GetTickCount); }
    // The engine of the retry command and of `fetch`; the timer of the previous one goes.
    void use(model* current)
    {
        _passes.reset();
        engine = current;
    }
    // A pass of `current` timed on this window.
    void fetch(model& current, bool force)
    {
        if (&current != engine) use(&current);
        current.fetch(passes(), force);
    }
    // The timer of the passes of `engine`.
    window_passes& passes()
    {
        if (!_passes) _passes = std::make_unique<window_passes>(*engine, *this);
        return *_passes;
    }

    LRESULT dispatch(UINT message, WPARAM wparam, LPARAM lparam) override
    {
        if (message == take_message) {
            std::deque<std::unique_ptr<const fetch_status>> taken;
            {
                std::lock_guard<std::mutex> hold(_lock);
                taken.swap(_queue);
            }
            for (auto const& status : taken) {
                std::ostringstream line;
                if (!status->done) {
                    line << "start";
                } else {
                    line << "results " << status->recent << " " << status->unseen;
                    for (auto const& box : status->reporting)
                        line << " " << box->name << "=" << box->recent << "/" << box->mails.size();
                    ++results;
                }
                log.push_back(line.str());
                if (status->done && during_results) during_results();
            }
            return 0;
        }
        if (message == WM_COMMAND && lparam == 0) {
            int id = HIWORD(wparam);
            log.push_back("command " + std::to_string(id));
            if (id == model::retry_command && engine) fetch(*engine, false);
            return 0;
        }
        return appwindow::dispatch(message, wparam, lparam);
    }

    std::vector<std::string> log;
    int results = 0;
    model* engine = nullptr;
    // Runs once a results status is written down.
    std::function<void()> during_results;

private:
    std::unique_ptr<window_passes> _passes;
    std::mutex _lock;
    std::deque<std::unique_ptr<const fetch_status>> _queue;
};
