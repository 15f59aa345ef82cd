#include "app/settingsfile.h"

#include <windows.h>

#include "app/commands.h"
#include "app/enginetimer.h"
#include "mailbox/protocol/test_dovecot.h"
#include "setting/test_profilefile.h"
#include "tests/remote.h"
#include "window/framework/test_window_peer.h"
#include "window/notify/mascotwindow.h"
#include "window/notify/statusqueue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Deletes what an earlier run left under the same name before creating the folder, so names must
// differ between tests that need their files at the same time.
std::string tempfolder(const std::string& name)
{
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    std::string folder = std::string(base) + "nurvo-app-" + name;
    std::string command = "cmd /c rmdir /s /q \"" + folder + "\" >nul 2>nul";
    system(command.c_str());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// True for folders as well as files.
bool exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Binary mode keeps "\r\n" intact for exact comparisons. A file that cannot be opened also gives
// an empty string.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // program is started or the file is read back.
    std::ofstream(path, std::ios::binary) << text;
}

// The top-level windows of process `pid` that `wanted` takes, in the system's order.
std::vector<HWND> windows_of(DWORD pid, const std::function<bool(HWND)>& wanted)
{
    struct search {
        DWORD pid;
        const std::function<bool(HWND)>& wanted;
        std::vector<HWND> found;
    } s{pid, wanted, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->pid && s->wanted(hwnd)) s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

std::wstring classname(HWND hwnd)
{
    wchar_t name[32] = L"";
    GetClassNameW(hwnd, name, 32);
    return name;
}

// Checks before the first sleep, then every 50 ms: 600 rounds make at least 30 seconds. No
// messages are pumped meanwhile, so it suits effects of another process, not windows of this
// thread.
bool wait_for(const std::function<bool()>& done)
{
    for (int i = 0; i < 600; ++i) {
        if (done()) return true;
        Sleep(50);
    }
    return false;
}
} // namespace

TEST(settingsfile, beside_the_program_or_made_under_application_data)
{
    std::string root = tempfolder("location");
    std::string program = root + "\\bin\\nurvo.exe";
    std::string appdata = root + "\\appdata";
    CreateDirectoryA((root + "\\bin").c_str(), nullptr);

    // Without a file beside the program, one is made under application data, folders
    // and all, and found there again without being touched.
    std::string made = appdata + "\\nurvo\\nurvo.ini";
    EXPECT_EQ(settingsfile(program, appdata), made);
    EXPECT_EQ(contents(made), "");
    write(made, "[(preferences)]\r\ndelay=3\r\n");
    EXPECT_EQ(settingsfile(program, appdata), made);
    EXPECT_EQ(contents(made), "[(preferences)]\r\ndelay=3\r\n");

    // A file beside the program wins, and nothing is made elsewhere.
    write(root + "\\bin\\nurvo.ini", "");
    std::string other = root + "\\other";
    EXPECT_EQ(settingsfile(program, other), root + "\\bin\\nurvo.ini");
    EXPECT_FALSE(exists(other));

    // A program path too long for the system's buffers only rules out the first place.
    std::string deep = root + "\\" + std::string(300, 'd') + "\\nurvo.exe";
    EXPECT_EQ(settingsfile(deep, appdata), made);

    // Neither place is usable here, which gives an empty path: first the data folder is empty,
    // then its 270 characters exceed the 260 of MAX_PATH.
    EXPECT_EQ(settingsfile(root + "\\nowhere\\nurvo.exe", ""), "");
    EXPECT_EQ(settingsfile(root + "\\nowhere\\nurvo.exe", std::string(270, 'a')), "");
}

namespace {
// nurvo.exe copied into a folder of its own with a settings file beside it.
class program {
public:
    explicit program(const std::string& name, const std::string& settings)
        : _folder(tempfolder(name))
    {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string source(self);
        source = source.substr(0, source.rfind('\\')) + "\\nurvo.exe";
        _exe = _folder + "\\nurvo.exe";
        EXPECT_TRUE(CopyFileA(source.c_str(), _exe.c_str(), FALSE))
            << "nurvo.exe could not be copied to " << _exe << ": error " << GetLastError();
        write(ini(), settings);
    }

    std::string ini() const { return _folder + "\\nurvo.ini"; }

    PROCESS_INFORMATION start(const std::string& arguments = "") const
    {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        std::string command = "\"" + _exe + "\"" + (arguments.empty() ? "" : " " + arguments);
        EXPECT_TRUE(CreateProcessA(_exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, _folder.c_str(), &startup, &process))
            << _exe << " did not start: error " << GetLastError();
        return process;
    }

private:
    std::string _folder;
    std::string _exe;
};

// The process's main window: the top-level "appwindow".
HWND mainwindow(DWORD pid)
{
    auto found = windows_of(pid, [](HWND hwnd) { return classname(hwnd) == L"appwindow"; });
    return found.empty() ? nullptr : found.front();
}

// Call it once per process and last, since the handles are closed afterwards. After a time-out the
// code read is STILL_ACTIVE, 259, which matches neither 0 nor -1.
DWORD exitcode(const PROCESS_INFORMATION& process)
{
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 12345;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}
} // namespace

TEST(nurvo, runs_once_rebuilds_on_request_and_saves_its_place_on_exit)
{
    program nurvo("once", "[(mascot)]\r\ntray=0\r\nposition=100,120,1280,1024,0\r\n");
    PROCESS_INFORMATION first = nurvo.start();
    HWND window = nullptr;
    ASSERT_TRUE(wait_for([&] { return (window = mainwindow(first.dwProcessId)) != nullptr; }));

    // A second instance ends at once with -1 and shows nothing.
    PROCESS_INFORMATION second = nurvo.start();
    DWORD secondpid = second.dwProcessId;
    // Exit codes are unsigned, so the -1 that WinMain returns arrives as 0xFFFFFFFF.
    EXPECT_EQ(exitcode(second), static_cast<DWORD>(-1));
    EXPECT_FALSE(mainwindow(secondpid));

    // WM_QUIT with 1 builds a new cycle with a new window.
    SetWindowPos(window, nullptr, 300, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(PostThreadMessageW(first.dwThreadId, WM_QUIT, 1, 0));
    HWND rebuilt = nullptr;
    ASSERT_TRUE(wait_for([&] {
        rebuilt = mainwindow(first.dwProcessId);
        // The old window may still be found for a moment, and between the cycles there is none;
        // both cases have to be waited out.
        return rebuilt && rebuilt != window;
    }));
    EXPECT_EQ(WaitForSingleObject(first.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // One cycle is destroyed before the next is built, so the old window is gone by the time the
    // new one can be found.
    std::string saved = contents(nurvo.ini());
    EXPECT_NE(saved.find("position=300,40,"), std::string::npos) << saved;

    // Exit: the window goes, the program ends with 0 and the place is written.
    SetWindowPos(rebuilt, nullptr, 420, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The command number travels in the high word of wParam, with 0 in the low word.
    PostMessageW(rebuilt, WM_COMMAND, MAKEWPARAM(0, 99), 0);
    EXPECT_EQ(exitcode(first), 0u);
    saved = contents(nurvo.ini());
    EXPECT_NE(saved.find("position=420,60,"), std::string::npos) << saved;
    EXPECT_NE(saved.find("tray=0"), std::string::npos) << saved;
}

TEST(nurvo, a_negative_quit_code_ends_like_zero)
{
    program nurvo("negative", "[(mascot)]\r\ntray=1\r\n");
    PROCESS_INFORMATION process = nurvo.start();
    HWND window = nullptr;
    ASSERT_TRUE(wait_for([&] { return (window = mainwindow(process.dwProcessId)) != nullptr; }));
    EXPECT_FALSE(IsWindowVisible(window)); // in the tray
    // The message loop returns wParam as the int -5, cycles go on only for codes above 0, and
    // run() then returns 0 instead of the code.
    ASSERT_TRUE(PostThreadMessageW(process.dwThreadId, WM_QUIT, static_cast<WPARAM>(-5), 0));
    EXPECT_EQ(exitcode(process), 0u);
    EXPECT_NE(contents(nurvo.ini()).find("tray=1"), std::string::npos);
}

namespace {
// The files of the user's post-login sessions, one per login.
int logins(const std::string& user)
{
    const char* dir = std::getenv("NURVO_ENGINE_DOVECOT");
    if (!dir) return -1;
    std::string folder = "Z:" + std::string(dir) + "/home/" + user + "/dovecot.rawlog/";
    for (auto& c : folder)
        if (c == '/') c = '\\';
    int count = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*.in").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    // FindFirstFileA has already delivered one match, so it is counted before the next is asked
    // for.
    do ++count;
    while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}
} // namespace

// The first cycle waits for "delay"; a rebuilt one fetches at once.
TEST(nurvo, a_rebuilt_cycle_fetches_at_once_whatever_the_delay)
{
    test_dovecot server;
    ASSERT_TRUE(server.running()) << "the Dovecot fixture is not up";
    // A delay of 600 arms the first timer for 600000 ms, far beyond the 30 seconds polled below.
    // After a rebuild the delay is 0, which is clamped to 1 ms.
    program nurvo("delay", "[(preferences)]\r\ndelay=600\r\n[(mascot)]\r\ntray=0\r\n[box]\r\n"
                           "uri=imap://dan@127.0.0.1:" +
                               server.imap_port() + "/\r\npasswd=pw-dan\r\nverify=0\r\n");
    int before = logins("dan");
    PROCESS_INFORMATION process = nurvo.start();
    HWND window = nullptr;
    ASSERT_TRUE(wait_for([&] { return (window = mainwindow(process.dwProcessId)) != nullptr; }));
    EXPECT_EQ(logins("dan"), before);

    ASSERT_TRUE(PostThreadMessageW(process.dwThreadId, WM_QUIT, 1, 0));
    EXPECT_TRUE(wait_for([&] { return logins("dan") > before; }));
    HWND rebuilt = nullptr;
    // The new login came from the second cycle, whose timer is armed on its window, so this cannot
    // be the old window.
    ASSERT_TRUE(wait_for([&] { return (rebuilt = mainwindow(process.dwProcessId)) != nullptr; }));
    PostMessageW(rebuilt, WM_COMMAND, MAKEWPARAM(0, 99), 0);
    EXPECT_EQ(exitcode(process), 0u);
}

namespace {
// The text of the program's status tooltip, the one that is no balloon.
std::wstring statustip(HWND main)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    auto found = windows_of(pid, [](HWND hwnd) {
        return classname(hwnd) == TOOLTIPS_CLASSW &&
               !(GetWindowLongW(hwnd, GWL_STYLE) & TTS_BALLOON);
    });
    return found.empty() ? std::wstring() : tooltext(found.front());
}
} // namespace

// The system's suspend and resume, sent to the program's window: the IDLE connection ends
// before the sleep and is there again after the wake, and mail that comes then is reported.
TEST(nurvo, a_suspend_ends_the_idle_connection_and_the_resume_opens_it_again)
{
    test_dovecot server;
    ASSERT_TRUE(server.running()) << "the Dovecot fixture is not up";
    server.empty("gus");
    program nurvo("suspend", "[(mascot)]\r\ntray=0\r\n[box]\r\nuri=imap://gus@127.0.0.1:" +
                                 server.imap_port() +
                                 "/\r\npasswd=pw-gus\r\nverify=0\r\nperiod=15,1\r\n");
    int const logins = server.logins("gus"), ends = server.disconnects("gus");
    PROCESS_INFORMATION process = nurvo.start();
    HWND window = nullptr;
    ASSERT_TRUE(wait_for([&] { return (window = mainwindow(process.dwProcessId)) != nullptr; }));
    // The tip shows these counts from the start: only after the login do they tell that the
    // first pass is through.
    ASSERT_TRUE(wait_for([&] { return server.logins("gus") == logins + 1; }));
    ASSERT_TRUE(wait_for([&] { return statustip(window) == L"0 recent(s), 0 unseen(s)"; }));
    EXPECT_EQ(server.logins("gus"), logins + 1);

    SendMessageW(window, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    EXPECT_TRUE(wait_for([&] { return server.disconnects("gus") == ends + 1; }));
    SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
    EXPECT_TRUE(wait_for([&] { return server.logins("gus") == logins + 2; }));
    server.deliver("gus", "after the wake");
    EXPECT_TRUE(wait_for([&] { return statustip(window) == L"1 recent(s), 1 unseen(s)"; }));
    EXPECT_EQ(server.logins("gus"), logins + 2);

    PostMessageW(window, WM_COMMAND, MAKEWPARAM(0, 99), 0);
    EXPECT_EQ(exitcode(process), 0u);
}

namespace {
class commands : public test_profilefile {
protected:
    commands() : test_profilefile("nurvo-app-commands.ini") {}
    void SetUp() override
    {
        test_profilefile::SetUp();
        engine = std::make_unique<model>(statuses, GetTickCount);
        passes = std::make_unique<enginetimer>(*engine);
        target = std::make_unique<appwindow>();
    }
    void TearDown() override
    {
        target.reset();
        passes.reset();
        engine.reset();
        test_profilefile::TearDown();
    }

    statusqueue statuses;
    std::unique_ptr<model> engine;
    std::unique_ptr<enginetimer> passes;
    std::unique_ptr<appwindow> target;
};

int summaries()
{
    return static_cast<int>(windows_of(GetCurrentProcessId(), [](HWND hwnd) {
                                wchar_t title[64] = L"";
                                GetWindowTextW(hwnd, title, 64);
                                return IsWindowVisible(hwnd) && !wcscmp(title, L"Summary - nurvo");
                            }).size());
}
} // namespace

TEST_F(commands, fetch_and_summary_are_disabled_while_a_pass_runs)
{
    cmd::fetch fetch(*passes);
    cmd::summary summary(*engine);
    cmd::logoff logoff(*passes);
    cmd::retry retry(*passes);
    cmd::exit exit;
    for (int running : {0, 1, 3}) {
        engine->running = running;
        UINT expected = running ? window::command::disabled : 0;
        EXPECT_EQ(fetch.state(*target), expected) << running;
        EXPECT_EQ(summary.state(*target), expected) << running;
        EXPECT_EQ(logoff.state(*target), 0u) << running;
        EXPECT_EQ(retry.state(*target), 0u) << running;
        EXPECT_EQ(exit.state(*target), 0u) << running;
    }
    engine->running = 0;
}

TEST_F(commands, show_summary_twice_replaces_the_window)
{
    {
        cmd::summary summary(*engine);
        summary.execute(*target);
        EXPECT_EQ(summaries(), 1);
        summary.execute(*target);
        EXPECT_EQ(summaries(), 1);
    }
    EXPECT_EQ(summaries(), 0); // the command's end takes its window along
}

// The engine asks for the summary once its pass is over; by the time the request is handled
// another pass may run, which must not keep the window closed.
TEST_F(commands, the_summary_for_new_mail_opens_while_a_pass_runs)
{
    auto summary = std::make_shared<cmd::summary>(*engine);
    cmd::news_summary news(summary);
    engine->running = 1;
    EXPECT_EQ(news.state(*target), 0u);
    news.execute(*target);
    EXPECT_EQ(summaries(), 1);
    engine->running = 0;
}

TEST_F(commands, exit_ends_the_loop_with_0_and_logoff_stops_the_timer)
{
    cmd::exit().execute(*target);
    MSG quit;
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 0u);

    passes->arm(*target, 600000);
    cmd::logoff(*passes).execute(*target);
    EXPECT_FALSE(timer_test_peer::armed(*passes));
}

// Before it replaces or removes the program's files, the installer runs `nurvo.exe /close`;
// on Windows the Restart Manager may also ask with WM_ENDSESSION. Either way the running
// copy ends as by Exit, its place saved, and no other copy is left.
TEST(nurvo, ends_when_an_installer_asks)
{
    program nurvo("close", "[(mascot)]\r\ntray=0\r\nposition=100,120,1280,1024,0\r\n");
    EXPECT_EQ(exitcode(nurvo.start("/close")), 0u) << "with no copy running";

    // A window of another program, this test, which would take the request as nurvo does.
    static UINT const closing = RegisterWindowMessageW(close_request);
    static bool asked = false;
    WNDCLASSW kind{};
    kind.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
        if (message == closing) asked = true;
        return DefWindowProcW(window, message, wparam, lparam);
    };
    kind.hInstance = GetModuleHandleW(nullptr);
    kind.lpszClassName = L"nurvo close bystander";
    RegisterClassW(&kind);
    HWND bystander = CreateWindowW(kind.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                   kind.hInstance, nullptr);
    ASSERT_NE(bystander, nullptr);

    struct asking {
        const char* how;
        std::function<void(HWND)> ask;
    };
    const asking cases[] = {
        {"/close", [&](HWND) { EXPECT_EQ(exitcode(nurvo.start("/close")), 0u); }},
        {"the Restart Manager",
         [](HWND window) { PostMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP); }},
    };
    int x = 200;
    for (const asking& c : cases) {
        SCOPED_TRACE(c.how);
        PROCESS_INFORMATION running = nurvo.start();
        HWND window = nullptr;
        ASSERT_TRUE(wait_for([&] { return (window = mainwindow(running.dwProcessId)) != nullptr; }))
            << "no main window appeared";
        x += 40;
        SetWindowPos(window, nullptr, x, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        c.ask(window);
        EXPECT_EQ(exitcode(running), 0u);
        std::string saved = contents(nurvo.ini());
        EXPECT_NE(saved.find("position=" + std::to_string(x) + ",50,"), std::string::npos) << saved;
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    EXPECT_FALSE(asked) << "the request went to a program that does not run nurvo.exe";
    DestroyWindow(bystander);
}
