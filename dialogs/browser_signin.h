// A browser sign-in started from a dialog: the authorization URL opened in the user's
// browser, the wait for its answer on a thread of its own so the dialog stays responsive,
// and the result posted back to the dialog's window as `message`.
//
// Threads: made, cancelled, read and destroyed on the dialog's thread; the destructor
// cancels a wait still running and joins its thread, so nothing outlives the object.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "mailbox/oauth/account.h"
#include "mailbox/oauth/signin.h"

class browser_signin {
public:
    struct result {
        // The tokens of a finished sign-in; unset after a cancel or the time-out.
        std::optional<oauth::token_response> tokens;
        // Why it failed: the text of the failure, empty when it did not.
        std::string error;
    };

    // The wait ends after this long without the browser's answer.
    static constexpr unsigned long wait_ms = 5 * 60 * 1000;

    // Throws winsock::error when no listener can be opened.
    browser_signin(HWND notify, UINT message, oauth::account const& account,
                   std::string const& login_hint, oauth::signin::pages pages);
    browser_signin(browser_signin const&) = delete;
    browser_signin& operator=(browser_signin const&) = delete;
    ~browser_signin();

    void cancel() noexcept;
    // The outcome once `message` arrived; none while the wait runs.
    std::optional<result> take();

private:
    oauth::signin _session;
    std::mutex _lock;
    std::optional<result> _result;
    std::thread _waiter;
};
