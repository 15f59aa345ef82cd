// The entry point: one instance per logon, Winsock, the settings file, then cycles of
// engine and main window until the message loop ends with a code of 0 or less.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>
#include <winsock2.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/connectivity.h"
#include "app/enginetimer.h"
#include "app/networkwatch.h"
#include "app/settings.h"
#include "app/settingsfile.h"
#include "mailbox/engine/model.h"
#include "resources/commands.h"
#include "setting/preferencekeys.h"
#include "setting/profile.h"
#include "text/win32handle.h"
#include "window/notify/createmainwindow.h"
#include "window/notify/mascotwindow.h"
#include "window/notify/statusqueue.h"
#include "winsock/winsock.h"

namespace {
constexpr char mutex_name[] = "nurvo:18238B62-EE96-579A-D971-573F98560829";

class winsock_library {
public:
    winsock_library()
    {
        WSADATA data;
        if (int result = WSAStartup(MAKEWORD(2, 2), &data)) throw winsock::error(result);
    }
    winsock_library(const winsock_library&) = delete;
    winsock_library& operator=(const winsock_library&) = delete;
    ~winsock_library() { WSACleanup(); }
};

// Publishes the repository for as long as it lives.
class published {
public:
    explicit published(setting::repository& repository) { setting::use(&repository); }
    published(const published&) = delete;
    published& operator=(const published&) = delete;
    ~published() { setting::use(nullptr); }
};

std::string findsettings()
{
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string exe = length > 0 && length < MAX_PATH ? std::string(program, length) : "";
    char appdata[MAX_PATH];
    std::string folder;
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0,
                                   appdata)))
        folder = appdata;
    return settingsfile(exe, folder);
}

int loop()
{
    MSG msg;
    for (;;) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1) continue;
        if (got == 0) return static_cast<int>(msg.wParam);
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The processes close_running asked to end, found by the file they run.
struct search {
    std::wstring own;
    // Every process looked at, and of those the ones that run the same file.
    std::vector<DWORD> seen, asked;
    std::vector<win32::handle> processes;
};

// One top-level window: the request goes to it when its process runs the same file.
BOOL CALLBACK ask_to_close(HWND window, LPARAM context)
{
    auto& found = *reinterpret_cast<search*>(context);
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    if (id == GetCurrentProcessId()) return TRUE;
    if (std::find(found.seen.begin(), found.seen.end(), id) == found.seen.end()) {
        found.seen.push_back(id);
        win32::handle process(
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id));
        if (!process) return TRUE;
        std::wstring image(32768, L'\0');
        DWORD length = static_cast<DWORD>(image.size());
        if (!QueryFullProcessImageNameW(process.get(), 0, image.data(), &length) ||
            CompareStringOrdinal(image.data(), static_cast<int>(length), found.own.data(),
                                 static_cast<int>(found.own.size()), TRUE) != CSTR_EQUAL)
            return TRUE;
        found.asked.push_back(id);
        found.processes.push_back(std::move(process));
    }
    if (std::find(found.asked.begin(), found.asked.end(), id) != found.asked.end())
        PostMessageW(window, RegisterWindowMessageW(close_request), 0, 0);
    return TRUE;
}

// `nurvo.exe /close`, which the installer runs: asks every process that runs this very file
// to end and waits until each has, so that the file can be replaced. Only those: a broadcast
// would also end a copy run from elsewhere, or any other program's window of the same class.
// 0 when none runs now.
int close_running()
{
    win32::handle running(OpenMutexA(SYNCHRONIZE, FALSE, mutex_name));
    if (!running) return 0;
    search found;
    found.own.resize(32768);
    found.own.resize(
        GetModuleFileNameW(nullptr, found.own.data(), static_cast<DWORD>(found.own.size())));
    EnumWindows(ask_to_close, reinterpret_cast<LPARAM>(&found));
    for (auto const& process : found.processes)
        if (WaitForSingleObject(process.get(), 20000) != WAIT_OBJECT_0) return 1;
    return 0;
}

int run()
{
    // Held until the process ends; the system closes it.
    HANDLE single = CreateMutexA(nullptr, TRUE, mutex_name);
    if (!single || GetLastError() == ERROR_ALREADY_EXISTS) throw win32::error();

    winsock_library sockets;
    setting::_profile profile(findsettings());
    published settings(profile);

    int delay = setting::preferencekeys::read(*setting::preferences()).delay;
    for (int code = 1; code > 0; delay = 0) {
        // Declared first, so that it outlives the fetch threads that publish into it.
        statusqueue statuses;
        model engine(statuses, GetTickCount);
        enginetimer passes(engine);
        connectivity link(passes);
        std::unique_ptr<mascotwindow> main = createmainwindow();
        main->listen(statuses);
        auto summary = std::make_shared<cmd::summary>(engine);
        main->addcommand(CMD_FETCH, std::make_shared<cmd::fetch>(passes));
        main->addcommand(CMD_SUMMARY, summary);
        main->addcommand(model::summary_command, std::make_shared<cmd::news_summary>(summary));
        main->addcommand(CMD_EXIT, std::make_shared<cmd::exit>());
        main->addcommand(CMD_LOGOFF, std::make_shared<cmd::logoff>(passes));
        main->addcommand(CMD_RETRY, std::make_shared<cmd::retry>(passes));
        main->addcommand(CMD_SUSPEND, std::make_shared<cmd::suspend>(link));
        main->addcommand(CMD_RESUME, std::make_shared<cmd::resume>(link));
        main->addcommand(networkwatch::network_command, std::make_shared<cmd::network>(link));
        auto dialogs = std::make_shared<cmd::settings>(GetCurrentThreadId());
        main->addcommand(CMD_SETTINGS, dialogs);
        main->addcommand(CMD_SIGNIN, std::make_shared<cmd::signin_again>(engine, dialogs));
        long long first = std::clamp(delay * 1000LL, 1LL, 0x7FFFFFFFLL);
        passes.arm(*main, static_cast<UINT>(first));
        networkwatch watch(main->hwnd());
        code = loop();
    }
    // An open settings dialog still reads and writes through the repository from its own
    // thread: end here, with the repository alive, rather than destroy it under the dialog.
    if (cmd::settings::running()) ExitProcess(0);
    return 0;
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int)
{
    if (lstrcmpiA(arguments, "/close") == 0) return close_running();
    // Only the system folder: a DLL planted beside the program never loads as code.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    try {
        return run();
    } catch (...) {
        return -1;
    }
}
