/*
 * Opens the sign-in address in the browser and waits on a second thread, which stores the outcome
 * under the lock and then posts the message that tells the dialog to `take` it.
 */
#include "dialogs/browser_signin.h"

#include <shellapi.h>

#include "mailbox/protocol/failure.h"
#include "text/win32.h"

browser_signin::browser_signin(HWND notify, UINT message, oauth::account const& account,
                               std::string const& login_hint, oauth::signin::pages pages)
    : _session(account.where, account.who, login_hint)
{
    // ShellExecuteW reports success even when no browser exists; the time-out and the
    // cancel button cover that.
    ShellExecuteW(notify, L"open", to_wide(_session.url(), CP_UTF8).c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
    _waiter = std::thread([this, notify, message, pages = std::move(pages)] {
        result got;
        try {
            got.tokens = _session.wait(pages, wait_ms);
        } catch (...) {
            // An exception leaving the thread function would end the program, so it becomes the
            // result's text.
            got.error = failure::caught().detail;
        }
        {
            std::lock_guard<std::mutex> hold(_lock);
            _result = std::move(got);
        }
        // Posted only after the result is stored, so the handler finds it.
        PostMessageW(notify, message, 0, 0);
    });
}

browser_signin::~browser_signin()
{
    // Without the cancel, the join could block the dialog until the time-out.
    cancel();
    if (_waiter.joinable()) _waiter.join();
}

void browser_signin::cancel() noexcept
{
    _session.cancel();
}

std::optional<browser_signin::result> browser_signin::take()
{
    std::lock_guard<std::mutex> hold(_lock);
    // Leaves none behind: a second call gets nothing.
    return std::exchange(_result, std::nullopt);
}
