// What the Windows tests of the engine share: a message pump that waits for a condition, a
// thread count, and a window that writes down the engine's broadcasts.
#pragma once

#include "mailbox/engine/model.h"
#include "text/win32error.h"
#include "text/win32handle.h"
#include "window/framework/window.h"

#include <windows.h>

#include <tlhelp32.h>

#include <functional>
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

// A top-level window that writes down what the engine broadcasts, the way the icon window
// reads it: each mailbox of a results message under its lock while the message is handled.
class recorder : public appwindow {
public:
    LRESULT dispatch(UINT message, WPARAM wparam, LPARAM lparam) override
    {
        if (message == model::status_message) {
            std::ostringstream line;
            if (!lparam) {
                line << "start";
            } else {
                line << "results " << LOWORD(wparam) << " " << HIWORD(wparam);
                for (auto box = reinterpret_cast<model::mbox* const*>(lparam); *box; ++box) {
                    std::lock_guard<std::mutex> hold((*box)->lock);
                    line << " " << (*box)->name << "=" << (*box)->recent << "/"
                         << (*box)->mails.size();
                }
                ++results;
            }
            log.push_back(line.str());
            if (lparam && during_results) during_results();
            return 0;
        }
        if (message == WM_COMMAND && lparam == 0) {
            int id = HIWORD(wparam);
            log.push_back("command " + std::to_string(id));
            if (id == model::retry_command && engine) engine->fetch(*this, false);
            return 0;
        }
        return appwindow::dispatch(message, wparam, lparam);
    }

    std::vector<std::string> log;
    int results = 0;
    // Runs the retry command like the main window does.
    model* engine = nullptr;
    // Runs while a results message is handled, with the sender still waiting.
    std::function<void()> during_results;
};
