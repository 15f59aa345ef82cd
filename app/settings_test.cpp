/*
 * Runs the settings commands with real dialogs and checks which dialog opens, what state the
 * commands report and whether a rebuild is requested. A test publishes a profile over a temporary
 * file, executes a command, finds the dialog among the top-level windows and posts button commands
 * to it, because the dialog lives on another thread. It then waits until no settings thread runs
 * before it reads the quit code. That order matters: the thread posts WM_QUIT before it lowers the
 * count, so an empty queue then means that no rebuild was requested.
 */
#include "app/settings.h"

#include <windows.h>

#include "mailbox/protocol/failure.h"
#include "resources/resource.h"
#include "setting/profile.h"
#include "setting/repository.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;

// Tests the condition before the first sleep and every 10 ms after, and gives up with false after
// 30 seconds. It pumps no messages, so a posted WM_QUIT stays queued for quitcode.
bool waitfor(const std::function<bool()>& condition)
{
    auto until = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// This process's settings dialog: other test programs running beside this one open
// dialogs with the same caption.
HWND dialogwindow()
{
    // Passing the last hit back in continues the search behind it; null ends the loop.
    for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, L"#32770", L"Settings - nurvo"));) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process == GetCurrentProcessId()) return w;
    }
    return nullptr;
}

// This process's mailbox dialog.
HWND mailboxwindow()
{
    for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, L"#32770", L"Mailbox settings"));) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        // A dialog has a window before it is shown, so visibility is required to avoid reading one
        // that is still being set up.
        if (process == GetCurrentProcessId() && IsWindowVisible(w)) return w;
    }
    return nullptr;
}

// The rebuild request the settings thread posts, if any: -1 when there is none.
long long quitcode()
{
    MSG msg;
    // The request is removed as it is read, so one request is reported once.
    if (!PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return -1;
    return static_cast<long long>(msg.wParam);
}

// Gives each test a fresh settings file, named by process id so that test programs running side by
// side do not share one.
class settings_command : public testing::Test {
protected:
    void SetUp() override
    {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        file =
            std::string(base) + "nurvo-settings-" + std::to_string(GetCurrentProcessId()) + ".ini";
        WritePrivateProfileStringA("work", "uri", "imap://alice@127.0.0.1/", file.c_str());
        // With every name null the call flushes cached profile data to the file.
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());
        // A queue for this thread before the command posts to it.
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    void TearDown() override
    {
        // Closes whatever a failed test left open. The thread must end before the rest: it may
        // still post a quit message, which quitcode drains so that the next test does not see it,
        // and it uses the repository that is unpublished after that.
        if (HWND open = dialogwindow()) PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
        if (HWND open = mailboxwindow()) PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
        waitfor([] { return !cmd::settings::running(); });
        quitcode();
        setting::use(nullptr);
        DeleteFileA(file.c_str());
    }

    // Opens the dialog and waits until it shows.
    void open(cmd::settings& command)
    {
        command.execute(host);
        // While no dialog exists the handle is null, which counts as not visible, so the wait goes
        // on.
        ASSERT_TRUE(waitfor([] { return IsWindowVisible(dialogwindow()) != FALSE; }));
    }
    void cancel()
    {
        PostMessageW(dialogwindow(), WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(waitfor([] { return !cmd::settings::running(); }));
    }

    std::string file;
    // Only fills the window argument of the commands.
    window host{L"STATIC", nullptr};
};

TEST_F(settings_command, is_grayed_while_open_and_opens_only_one_dialog)
{
    setting::_profile profile(file);
    setting::use(&profile);
    cmd::settings command(GetCurrentThreadId());
    EXPECT_EQ(command.state(host), 0u);
    open(command);
    EXPECT_EQ(command.state(host), window::command::disabled);
    HWND first = dialogwindow();
    // The open flag is already set, so this call returns without starting a thread.
    command.execute(host);
    // Nothing signals that a dialog did not open, so a second one gets a fixed time to appear.
    std::this_thread::sleep_for(300ms);
    int dialogs = 0;
    for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, L"#32770", L"Settings - nurvo"));) {
        DWORD process = 0;
        GetWindowThreadProcessId(w, &process);
        if (process == GetCurrentProcessId()) ++dialogs;
    }
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(dialogwindow(), first);
    cancel();
    // The thread clears the open flag before it lowers the count that cancel waits for, so the
    // command is enabled by now.
    EXPECT_EQ(command.state(host), 0u);
}

TEST_F(settings_command, cancel_without_changes_rebuilds_nothing)
{
    setting::_profile profile(file);
    setting::use(&profile);
    cmd::settings command(GetCurrentThreadId());
    open(command);
    cancel();
    EXPECT_EQ(quitcode(), -1);
}

TEST_F(settings_command, a_change_while_open_asks_for_a_rebuild)
{
    setting::_profile profile(file);
    setting::use(&profile);
    cmd::settings command(GetCurrentThreadId());
    open(command);
    // Any change of the file counts, not only the dialog's own; the file time must move.
    std::this_thread::sleep_for(1100ms);
    WritePrivateProfileStringA("home", "uri", "pop://bob@127.0.0.1/", file.c_str());
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());
    cancel();
    // The dialog was cancelled, yet the code is 1: the thread asks the watch about the file and
    // ignores which button closed the dialog.
    EXPECT_EQ(quitcode(), 1);
}

TEST_F(settings_command, ok_after_a_change_in_the_dialog_asks_for_a_rebuild)
{
    setting::_profile profile(file);
    setting::use(&profile);
    cmd::settings command(GetCurrentThreadId());
    open(command);
    // The file time must move here too, or the dialog's own write could go unnoticed.
    std::this_thread::sleep_for(1100ms);
    SetDlgItemTextW(dialogwindow(), IDC_MAIN_BALLOON_TIME, L"42");
    PostMessageW(dialogwindow(), WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(waitfor([] { return !cmd::settings::running(); }));
    EXPECT_EQ(quitcode(), 1);
    char balloon[64] = "";
    GetPrivateProfileStringA("(preferences)", "balloon", "", balloon, sizeof balloon, file.c_str());
    // Only the time was set, so only its two digits are compared; the value may go on after them.
    EXPECT_EQ(std::string(balloon).substr(0, 2), "42");
}

TEST_F(settings_command, sign_in_again_shows_while_a_sign_in_expired_and_opens_that_mailbox)
{
    // A second mailbox beside "work", written before the engine is built, lets the steps check
    // order as well as presence.
    WritePrivateProfileStringA("home", "uri", "imap://bob@127.0.0.1/", file.c_str());
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str());
    setting::_profile profile(file);
    setting::use(&profile);
    auto dialogs = std::make_shared<cmd::settings>(GetCurrentThreadId());
    // The engine needs a receiver, but no pass runs here, so there are no results to keep.
    struct : results_sender {
        void publish(std::unique_ptr<const fetch_status>) override {}
        void command(int) override {}
    } nobody;
    model engine(nobody, GetTickCount);
    cmd::signin_again command(engine, dialogs);
    // Puts a failure on the named mailbox under its lock, in place of a real fetch.
    auto fail = [&](const char* name, failure::kind what) {
        for (mailbox* box = engine.mailboxes; box; box = box->next)
            if (box->name == name) {
                std::lock_guard hold(box->lock);
                box->failure = {what, ""};
            }
    };
    using k = failure::kind;
    // The steps build on each other, since a failure stays until its mailbox gets another. "home"
    // expires in the third step and is still listed in the fourth, where "work" joins it; "work"
    // comes first although it expired later, so the list does not follow the order of expiry. In
    // the fifth, "work" changes to closed and leaves "home" alone.
    struct step {
        const char* name;
        k what;
        std::vector<std::string> needed;
        UINT state;
    } const steps[] = {
        {"work", k::other, {}, window::command::hidden},
        {"home", k::refused, {}, window::command::hidden},
        {"home", k::expired, {"home"}, 0},
        {"work", k::expired, {"work", "home"}, 0},
        {"work", k::closed, {"home"}, 0},
        {"work", k::expired, {"work", "home"}, 0},
    };
    EXPECT_EQ(command.state(host), window::command::hidden) << "no mailbox failed yet";
    for (const step& s : steps) {
        fail(s.name, s.what);
        EXPECT_EQ(engine.signin_needed(), s.needed) << s.name;
        EXPECT_EQ(command.state(host), s.state) << s.name;
    }

    // The first such mailbox's dialog; meanwhile neither dialog opens again.
    command.execute(host);
    HWND dialog = nullptr;
    // The assignment inside the condition keeps the handle that ended the wait.
    ASSERT_TRUE(waitfor([&] { return (dialog = mailboxwindow()) != nullptr; }));
    wchar_t name[32] = L"";
    GetDlgItemTextW(dialog, IDC_MAILBOX_NAME, name, 32);
    EXPECT_STREQ(name, L"work");
    // Both commands report the one open flag of the shared settings object, so either dialog
    // disables both.
    EXPECT_EQ(command.state(host), window::command::disabled);
    EXPECT_EQ(dialogs->state(host), window::command::disabled);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(waitfor([] { return !cmd::settings::running(); }));
    EXPECT_EQ(quitcode(), -1) << "a cancelled dialog changed nothing";
    // Cancelling did not touch the failures, so the command is offered again.
    EXPECT_EQ(command.state(host), 0u);

    fail("work", k::other);
    fail("home", k::other);
    EXPECT_EQ(command.state(host), window::command::hidden);
    // With no names the command returns before it reaches the settings object, so not even a
    // thread starts.
    command.execute(host);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(cmd::settings::running()) << "with no mailbox to sign in, nothing opens";
}

TEST_F(settings_command, without_a_settings_file_no_dialog_shows)
{
    setting::_profile profile("");
    setting::use(&profile);
    cmd::settings command(GetCurrentThreadId());
    command.execute(host);
    // The thread does start, but without a watch it ends before running the dialog, so the test
    // waits for its end before looking for a window.
    ASSERT_TRUE(waitfor([] { return !cmd::settings::running(); }));
    EXPECT_EQ(dialogwindow(), nullptr);
    EXPECT_EQ(command.state(host), 0u);
    EXPECT_EQ(quitcode(), -1);
}
} // namespace
