// What the Windows tests of the engine share: a message pump that waits for a condition, a
// thread count, and a window that writes down what the engine tells it.
#pragma once

#include "mailbox/engine/model.h"
#include "text/win32error.h"
#include "text/win32handle.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstdint>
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

// The engine's timer, a system timer of the recorder's window that runs a pass when it fires,
// as the program's does; the engine knows no window, nor do its tests.
class window_passes : public pass_timer {
public:
    window_passes(model& engine, HWND target) : _model(engine), _target(target) {}
    window_passes(const window_passes&) = delete;
    window_passes& operator=(const window_passes&) = delete;
    ~window_passes() { disarm(); }

    void arm(std::uint32_t ms) override
    {
        _duration = ms;
        SetTimer(_target, id(), ms, nullptr);
    }
    void disarm() noexcept override
    {
        _duration = 0;
        KillTimer(_target, id());
    }
    // What the recorder does with a WM_TIMER of `timer`: the system timer repeats, the
    // engine's fires once.
    bool fired(UINT_PTR timer)
    {
        if (timer != id()) return false;
        disarm();
        _model.fetch(*this, false);
        return true;
    }
    bool armed() const { return _duration != 0; }
    // The milliseconds of the last arm, 0 once disarmed.
    std::uint32_t duration() const { return _duration; }
    model& engine() const { return _model; }

private:
    UINT_PTR id() const { return reinterpret_cast<UINT_PTR>(this); }

    model& _model;
    HWND _target;
    std::uint32_t _duration = 0;
};

// A top-level window that writes down the statuses the engine queues for it, taken when a
// posted message says so as the main window takes them, and runs the engine's retry command
// like the main window does.
class recorder : public results_sender {
public:
    static constexpr UINT take_message = WM_APP;

    recorder()
    {
        static wchar_t const* const type = [] {
            WNDCLASSEXW c{};
            c.cbSize = sizeof c;
            c.lpfnWndProc = procedure;
            c.hInstance = GetModuleHandleW(nullptr);
            c.lpszClassName = L"nurvo engine recorder";
            if (!RegisterClassExW(&c)) throw win32::error();
            return c.lpszClassName;
        }();
        _hwnd = CreateWindowExW(0, type, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), this);
        if (!_hwnd) throw win32::error();
    }
    recorder(const recorder&) = delete;
    recorder& operator=(const recorder&) = delete;
    ~recorder()
    {
        _passes.reset();
        DestroyWindow(_hwnd);
    }

    HWND hwnd() const { return _hwnd; }

    void publish(std::unique_ptr<const fetch_status> status) override
    {
        std::lock_guard<std::mutex> hold(_lock);
        _queue.push_back(std::move(status));
        PostMessageW(_hwnd, take_message, 0, 0);
    }
    void command(int id) override
    {
        std::lock_guard<std::mutex> hold(_lock);
        PostMessageW(_hwnd, WM_COMMAND, MAKEWPARAM(0, id), 0);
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
        if (!_passes) _passes = std::make_unique<window_passes>(*engine, _hwnd);
        return *_passes;
    }

    std::vector<std::string> log;
    int results = 0;
    model* engine = nullptr;
    // Runs once a results status is written down.
    std::function<void()> during_results;

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
    {
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(
                                  reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
        auto self = reinterpret_cast<recorder*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && self->handle(message, wparam, lparam)) return 0;
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    bool handle(UINT message, WPARAM wparam, LPARAM lparam)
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
            return true;
        }
        if (message == WM_COMMAND && lparam == 0) {
            int id = HIWORD(wparam);
            log.push_back("command " + std::to_string(id));
            if (id == model::retry_command && engine) fetch(*engine, false);
            return true;
        }
        if (message == WM_TIMER) return _passes && _passes->fired(wparam);
        return false;
    }

    HWND _hwnd = nullptr;
    std::unique_ptr<window_passes> _passes;
    std::mutex _lock;
    std::deque<std::unique_ptr<const fetch_status>> _queue;
};
