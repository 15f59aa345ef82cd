/*
 * Checks that broadcast reaches the top-level windows of its own process across threads, gets past
 * one that does not answer and leaves other processes alone. Listener windows count the probes in
 * dispatch, and the tests compare the counts. A send to a window of another thread waits until
 * that thread looks at its messages, so the threads meant to answer keep pumping during a
 * broadcast. The last test starts this program a second time and keeps in step with it through two
 * named events.
 */
#include "window/framework/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {
constexpr UINT probe_message = WM_APP + 7;
constexpr WPARAM probe_wparam = 0x12345;
constexpr LPARAM probe_lparam = 0x6789a;

// Counts the probe messages that arrive with the expected parameters.
struct listener : appwindow {
    LRESULT dispatch(UINT message, WPARAM wparam, LPARAM lparam) override
    {
        // Comparing both parameters as well shows that they arrive unchanged.
        if (message == probe_message && wparam == probe_wparam && lparam == probe_lparam) {
            ++received;
            return 0;
        }
        return appwindow::dispatch(message, wparam, lparam);
    }
    // Atomic because a window may count on its own thread while the main thread reads the value.
    std::atomic<int> received{0};
};

// Messages sent by other threads are delivered inside PeekMessageW, even when it finds nothing
// posted and the loop body never runs.
void pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Runs the main thread's messages until the thread ends, so that its sends get through.
void join_pumping(std::thread& worker)
{
    // A helper thread does the blocking join. Joining on the main thread would stop its pump and
    // let the sends to its windows time out.
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        worker.join();
        done = true;
    });
    while (!done) {
        // The 20 ms limit lets the loop notice done when no message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        pump();
    }
    waiter.join();
}

std::wstring own_path()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

constexpr wchar_t ready_event[] = L"nurvo_broadcast_test_ready";
constexpr wchar_t done_event[] = L"nurvo_broadcast_test_done";
constexpr wchar_t child_title[] = L"nurvo broadcast test: other process";
} // namespace

TEST(broadcast, reaches_every_top_level_window_of_the_process)
{
    listener hidden, shown;
    ShowWindow(shown.hwnd(), SW_SHOWNOACTIVATE);
    struct childwindow : window {
        explicit childwindow(HWND native) : window(native) {}
        LRESULT dispatch(UINT message, WPARAM wparam, LPARAM lparam) override
        {
            // Counts by id alone, so a probe with wrong parameters would show up too.
            if (message == probe_message) ++received;
            return window::dispatch(message, wparam, lparam);
        }
        int received = 0;
    };
    childwindow child(CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD, 0, 0, 1, 1, hidden.hwnd(),
                                      nullptr, nullptr, nullptr));

    // A window of another thread that keeps its messages flowing.
    std::atomic<listener*> other{nullptr};
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread gui([&] {
        listener w;
        // Published only once the window exists, so the main thread cannot broadcast too early.
        other = &w;
        // WAIT_OBJECT_0 means that stop is set; waiting messages give WAIT_OBJECT_0 + 1 and are
        // pumped.
        while (MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
            pump();
        }
        other = nullptr;
    });
    while (!other) Sleep(1);

    broadcast(probe_message, probe_wparam, probe_lparam);
    EXPECT_EQ(hidden.received, 1);
    EXPECT_EQ(shown.received, 1);
    EXPECT_EQ(other.load()->received, 1);
    EXPECT_EQ(child.received, 0) << "child windows are not top-level";

    // Seen from this worker, the main thread's windows belong to another thread, so they answer
    // only while the main thread pumps.
    std::thread sender([] { broadcast(probe_message, probe_wparam, probe_lparam); });
    join_pumping(sender);
    EXPECT_EQ(hidden.received, 2) << "from another thread";
    EXPECT_EQ(shown.received, 2);
    EXPECT_EQ(other.load()->received, 2);

    // The thread waits on this event, so the handle is closed only after the join.
    SetEvent(stop);
    gui.join();
    CloseHandle(stop);
}

TEST(broadcast, a_window_that_does_not_answer_is_skipped)
{
    // Windows on both sides of the hung one in the enumeration order.
    listener before;
    // Created on a thread that then stops reading its messages.
    HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread hung([&] {
        listener w;
        SetEvent(created);
        WaitForSingleObject(release, INFINITE);
    });
    // Makes sure that the hung window exists before the next one is created.
    WaitForSingleObject(created, INFINITE);
    listener after;

    std::thread sender([] { broadcast(probe_message, probe_wparam, probe_lparam); });
    join_pumping(sender);
    // Both counts are 1 because send gives up on the hung window after 1000 ms and the enumeration
    // goes on.
    EXPECT_EQ(before.received, 1);
    EXPECT_EQ(after.received, 1);

    // The hung thread has to wake up to destroy its window and end.
    SetEvent(release);
    hung.join();
    CloseHandle(created);
    CloseHandle(release);
}

TEST(broadcast, leaves_windows_of_other_processes_alone)
{
    // Both events must exist before the child starts, since it only opens them by name.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ready_event);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, done_event);
    ASSERT_TRUE(ready && done);
    std::wstring command = L"\"" + own_path() +
                           L"\" --gtest_also_run_disabled_tests"
                           L" --gtest_brief=1 --gtest_filter=broadcast_child.DISABLED_listens";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    // CreateProcessW may write to the command line, so it gets the string's own buffer and not a
    // constant.
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &child));
    // Waiting for the process as well makes an early exit of the child fail at once, with
    // WAIT_OBJECT_0 + 1, instead of after 60 seconds.
    HANDLE waits[] = {ready, child.hProcess};
    ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 60000), WAIT_OBJECT_0);

    broadcast(probe_message, probe_wparam, probe_lparam);
    // The other process counts what reaches it; one direct send shows that it listens.
    HWND other = FindWindowW(L"appwindow", child_title);
    ASSERT_TRUE(other);
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(other, probe_message, probe_wparam, probe_lparam, SMTO_NORMAL, 10000,
                        &answer);

    SetEvent(done);
    ASSERT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
    DWORD received = 0;
    GetExitCodeProcess(child.hProcess, &received);
    // A broadcast that crossed the process border would make this 2.
    EXPECT_EQ(received, 1u) << "only the direct send arrived";
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CloseHandle(ready);
    CloseHandle(done);
}

// The other process of the test above: a top-level window that counts the probes and
// reports the count as the exit code.
TEST(broadcast_child, DISABLED_listens)
{
    listener w;
    // The title is set before ready is signalled, because the parent looks the window up by it
    // right after the broadcast.
    SetWindowTextW(w.hwnd(), child_title);
    HANDLE done = OpenEventW(SYNCHRONIZE, FALSE, done_event);
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready_event);
    ASSERT_TRUE(done && ready);
    SetEvent(ready);
    while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        pump();
    }
    // Takes in what is still waiting when done is set, so that a late probe is counted.
    pump();
    // Leaves at once, so that the exit code is the count and not the result of the test run.
    ExitProcess(static_cast<UINT>(w.received));
}
