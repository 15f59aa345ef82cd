#include "app/settings.h"

#include <commctrl.h>
#include <objbase.h>

#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "dialogs/mailboxdlg.h"
#include "dialogs/maindlg.h"
#include "resources/resource.h"
#include "setting/repository.h"

namespace {
// Settings threads of every cycle: a dialog may stay open across a rebuild requested by
// something else, and exit must know about it.
std::atomic<int> threads{0};
// Their thread objects, joined once none runs (at the next start, or when the process ends
// normally; with a dialog still open main ends it first). Never detached: the runtime's
// detach corrupts the start of a later thread now and then. Main thread only.
std::vector<std::jthread> dialogs;

// Runs the dialog; true when the settings file changed meanwhile. A watch that cannot be
// made (win32::error) ends the thread before the dialog shows.
bool showdialog(const std::function<void()>& dialog)
{
    std::unique_ptr<setting::watch> watch = setting::current().watch();
    if (!watch) return false;
    HRESULT com = CoInitialize(nullptr);
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&classes);
    dialog();
    if (SUCCEEDED(com)) CoUninitialize();
    return watch->changed();
}
} // namespace

cmd::settings::settings(DWORD mainthread) : command(-274), _state(std::make_shared<shared>())
{
    _state->mainthread = mainthread;
}

void cmd::settings::execute(window&)
{
    open([] {
        maindlg dialog;
        dialog.run(IDD_MAIN, nullptr);
    });
}

void cmd::settings::open(std::function<void()> dialog)
{
    if (_state->open.exchange(true)) return;
    if (threads == 0) dialogs.clear();
    ++threads;
    try {
        dialogs.emplace_back([state = _state, dialog = std::move(dialog)] {
            bool changed = false;
            try {
                changed = showdialog(dialog);
            } catch (...) {
                // Nothing to show the user: the dialog simply did not open.
            }
            state->open = false;
            if (changed) PostThreadMessageW(state->mainthread, WM_QUIT, 1, 0);
            --threads;
        });
    } catch (...) {
        _state->open = false;
        --threads;
        throw;
    }
}

UINT cmd::settings::state(window&)
{
    return _state->open ? disabled : 0;
}

bool cmd::settings::running() noexcept
{
    return threads != 0;
}

cmd::signin_again::signin_again(model& engine, std::shared_ptr<settings> dialogs)
    : _model(engine), _dialogs(std::move(dialogs))
{
}

void cmd::signin_again::execute(window&)
{
    std::vector<std::string> const names = _model.signin_needed();
    if (names.empty()) return;
    _dialogs->open([name = names.front()] {
        mailboxdlg dialog(name);
        dialog.run(IDD_MAILBOX, nullptr);
    });
}

UINT cmd::signin_again::state(window& source)
{
    if (_model.signin_needed().empty()) return hidden;
    return _dialogs->state(source);
}
