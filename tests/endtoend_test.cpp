// The whole program as a user meets it: nurvo.exe with three mailboxes on a real Dovecot
// (IMAP with IDLE, IMAP polled over STARTTLS, POP3 over TLS, all fully verified), new mail
// arriving, and everything checked through the windows anybody can look at: the tray's
// tip and balloon, the icon on the screen, the summary list, the mailer it launches, the
// settings dialog, and what the program leaves in nurvo.ini for its next start. A mailbox that
// signs in with OAuth 2.0 meets the tests' authorization server and a Dovecot that asks it
// about each token. Run on a Japanese system (code page 932) it expects the Japanese texts.
#include <winsock2.h>

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mailbox/oauth/test_signin.h"
#include "mailbox/protocol/test_dovecot.h"
#include "mailbox/protocol/test_mailserver.h"
#include "mailbox/protocol/test_relay.h"
#include "resources/resource.h"
#include "tests/remote.h"
#include "text/win32.h"
#include "window/framework/test_input.h"
#include "winsock/test_network.h"

namespace {
testing::Environment* const sockets = testing::AddGlobalTestEnvironment(new test_network::session);

bool japanese()
{
    return GetACP() == 932;
}

std::wstring status(int recent, int unseen)
{
    wchar_t text[128];
    swprintf(text, 128, japanese() ? L"新着 %d 通, 未読 %d 通" : L"%d recent(s), %d unseen(s)",
             recent, unseen);
    return text;
}

// Where the build put nurvo.exe; the summary's stand-in mailer sits beside that folder.
std::string program_dir()
{
    const char* dir = std::getenv("NURVO_PROGRAM_DIR");
    return test_dovecot::windows_path(dir ? dir : "");
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts the lines of `text` that contain `needle`.
int lines_with(const std::string& text, const std::string& needle)
{
    std::istringstream in(text);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find(needle) != std::string::npos) ++count;
    return count;
}

// Everything a user's client sent in the post-login sessions of `user`, session after session.
std::string rawlog(const std::string& dovecot, const std::string& user)
{
    std::string folder = dovecot + "\\home\\" + user + "\\dovecot.rawlog\\";
    std::string all;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*.in").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return all;
    do all += contents(folder + found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return all;
}

// Generous: a loaded machine, Wine and TLS handshakes all take their time.
bool wait_for(const std::function<bool()>& done, int seconds = 90)
{
    for (DWORD begin = GetTickCount(); GetTickCount() - begin < static_cast<DWORD>(seconds) * 1000;
         Sleep(100))
        if (done()) return true;
    return done();
}

std::vector<HWND> windows_of(DWORD pid, const wchar_t* classname)
{
    struct search {
        DWORD pid;
        const wchar_t* classname;
        std::vector<HWND> found;
    } s{pid, classname, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            wchar_t name[64];
            if ((!s->pid || owner == s->pid) && GetClassNameW(hwnd, name, 64) &&
                !wcscmp(name, s->classname))
                s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND first_of(DWORD pid, const wchar_t* classname)
{
    auto found = windows_of(pid, classname);
    return found.empty() ? nullptr : found.front();
}

DWORD pid_of(HWND hwnd)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

std::wstring title(HWND hwnd)
{
    wchar_t text[256] = L"";
    GetWindowTextW(hwnd, text, 256);
    return text;
}

// The status tooltips (balloons false) or the balloons that are up (true) of a process.
std::vector<HWND> tipwindows(DWORD pid, bool balloons)
{
    std::vector<HWND> found;
    for (HWND tip : windows_of(pid, TOOLTIPS_CLASSW)) {
        bool balloon = GetWindowLongW(tip, GWL_STYLE) & TTS_BALLOON;
        if (balloon == balloons && (!balloons || IsWindowVisible(tip))) found.push_back(tip);
    }
    return found;
}

std::vector<std::wstring> tooltips_of(DWORD pid, bool balloons)
{
    std::vector<std::wstring> texts;
    for (HWND tip : tipwindows(pid, balloons)) texts.push_back(tooltext(tip));
    return texts;
}

std::vector<std::wstring> lines_of(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::wistringstream in(text);
    for (std::wstring line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One mailbox's part of a balloon: its head line and the subject lines under it.
std::vector<std::wstring> block(const std::wstring& balloon, const std::wstring& mailbox)
{
    std::vector<std::wstring> part;
    bool inside = false;
    for (const std::wstring& line : lines_of(balloon)) {
        bool head = line.size() > mailbox.size() + 3 && line.rfind(L" @ ") != std::wstring::npos;
        if (head) inside = line.substr(line.size() - mailbox.size() - 3) == L" @ " + mailbox;
        if (inside) part.push_back(line);
    }
    return part;
}

// Pixels, 32 bits each, as a top-down bitmap of `width` × `height` painted by `paint`.
struct picture {
    int width = 0, height = 0;
    std::vector<DWORD> pixels;
};

picture paint(int width, int height, const std::function<void(HDC)>& painter)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    painter(memory);
    GdiFlush();
    picture result{width, height, {}};
    if (bits)
        result.pixels.assign(static_cast<const DWORD*>(bits),
                             static_cast<const DWORD*>(bits) + width * height);
    else
        result.pixels.resize(static_cast<std::size_t>(width) * height);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return result;
}

// What the screen shows in `rect` now.
picture grab(RECT rect)
{
    return paint(rect.right - rect.left, rect.bottom - rect.top, [&](HDC dc) {
        HDC screen = GetDC(nullptr);
        BitBlt(dc, 0, 0, rect.right - rect.left, rect.bottom - rect.top, screen, rect.left,
               rect.top, SRCCOPY);
        ReleaseDC(nullptr, screen);
    });
}

int difference(DWORD a, DWORD b)
{
    int sum = 0;
    for (int shift : {0, 8, 16})
        sum +=
            std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    return sum;
}

// The smallest mean difference of `part` laid anywhere on `whole`, compared only where
// `mask` (same size as `part`, or empty for everywhere) is true.
double bestfit(const picture& whole, const picture& part, const std::vector<bool>& mask = {})
{
    double best = 1e18;
    for (int y = 0; y + part.height <= whole.height; ++y)
        for (int x = 0; x + part.width <= whole.width; ++x) {
            long long sum = 0, counted = 0;
            for (int j = 0; j < part.height; ++j)
                for (int i = 0; i < part.width; ++i) {
                    std::size_t k = static_cast<std::size_t>(j) * part.width + i;
                    if (!mask.empty() && !mask[k]) continue;
                    sum += difference(part.pixels[k], whole.pixels[(y + j) * whole.width + x + i]);
                    ++counted;
                }
            if (counted && static_cast<double>(sum) / counted < best)
                best = static_cast<double>(sum) / counted;
        }
    return best;
}

// Tells which icon of the default set the screen shows in a rectangle: each candidate is
// drawn by the system at `size` and compared where it is opaque, at every place it fits.
class screenicons {
public:
    explicit screenicons(const std::string& program)
        : _module(LoadLibraryExA(program.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~screenicons()
    {
        if (_module) FreeLibrary(_module);
    }
    screenicons(const screenicons&) = delete;
    screenicons& operator=(const screenicons&) = delete;

    // The icon group number (1 to 8) closest to what the screen shows now; 0 for none.
    int shown(RECT rect, int size) const
    {
        if (!_module || rect.right - rect.left < size || rect.bottom - rect.top < size) return 0;
        picture screen = grab(rect);
        int best = 0;
        double bestscore = 1e18;
        for (int number = 1; number <= 8; ++number) {
            HICON icon = static_cast<HICON>(
                LoadImageW(_module, MAKEINTRESOURCEW(number), IMAGE_ICON, size, size, 0));
            if (!icon) continue;
            picture black = render(icon, size, RGB(0, 0, 0)),
                    white = render(icon, size, RGB(255, 255, 255));
            DestroyIcon(icon);
            std::vector<bool> opaque(black.pixels.size());
            for (std::size_t k = 0; k < opaque.size(); ++k)
                opaque[k] = (black.pixels[k] & 0xFFFFFF) == (white.pixels[k] & 0xFFFFFF);
            double score = bestfit(screen, black, opaque);
            if (score < bestscore) bestscore = score, best = number;
        }
        return best;
    }

private:
    static picture render(HICON icon, int size, COLORREF background)
    {
        return paint(size, size, [&](HDC dc) {
            HBRUSH brush = CreateSolidBrush(background);
            RECT all{0, 0, size, size};
            FillRect(dc, &all, brush);
            DeleteObject(brush);
            DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
        });
    }

    HMODULE _module;
};

// How closely a balloon shows `title`: the text drawn as tooltips draw their titles (the
// status font in bold, info colours) and looked for in the balloon on the screen; 0 is
// exact. Tooltips do not give their title back, so the picture is all there is to read.
double titlefit(HWND balloon, const std::wstring& title)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    metrics.lfStatusFont.lfWeight = FW_BOLD;
    HFONT font = CreateFontIndirectW(&metrics.lfStatusFont);
    RECT size{};
    paint(1, 1, [&](HDC dc) {
        HGDIOBJ old = SelectObject(dc, font);
        DrawTextW(dc, title.c_str(), -1, &size, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
        SelectObject(dc, old);
    });
    picture text = paint(size.right, size.bottom, [&](HDC dc) {
        HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
        FillRect(dc, &size, brush);
        DeleteObject(brush);
        HGDIOBJ old = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        RECT where = size;
        DrawTextW(dc, title.c_str(), -1, &where, DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
    });
    DeleteObject(font);
    RECT rect{};
    GetWindowRect(balloon, &rect);
    return bestfit(grab(rect), text);
}

// The frames the icon went through during a few seconds.
std::set<int> frames_seen(const screenicons& icons, const std::function<RECT()>& where, int size)
{
    std::set<int> seen;
    for (int i = 0; i < 30; ++i, Sleep(100)) seen.insert(icons.shown(where(), size));
    return seen;
}

// The default icon set hops (icons 1 to 4) while unseen mail is there.
bool hopping(const std::set<int>& seen)
{
    bool moved = false;
    for (int frame : seen) {
        if (frame < 1 || frame > 4) return false;
        moved = moved || frame > 1;
    }
    return moved;
}

// It sleeps (icons 5 to 8) when there is none.
bool sleeping(const std::set<int>& seen)
{
    return seen.size() > 1 && *seen.begin() >= 5 && *seen.rbegin() <= 8;
}

std::string describe(const std::set<int>& seen)
{
    std::string text;
    for (int frame : seen) text += std::to_string(frame) + " ";
    return text;
}

std::string describe(const std::vector<std::wstring>& texts)
{
    std::string text;
    for (const auto& t : texts) {
        text += '[';
        text += to_narrow(t, CP_UTF8);
        text += "] ";
    }
    return text;
}

// The port of the TLS peer that presents a self-signed certificate for localhost (the
// transport tests' scripts/tls_peer.py, whose directory NURVO_TLS_PEERS names): a server
// that "Full verify" must refuse before a word of POP3 is spoken.
std::string selfsigned_port()
{
    const char* dir = std::getenv("NURVO_TLS_PEERS");
    std::istringstream peers(contents(test_dovecot::windows_path(dir ? dir : "") + "\\peers"));
    for (std::string name, port; peers >> name >> port;)
        if (name == "self") return port;
    return {};
}

void command(HWND window, int id)
{
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(0, id), 0);
}

// nurvo.exe copied into a folder of its own, with its nurvo.ini beside it.
class program {
public:
    explicit program(const std::string& name)
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + "nurvo-endtoend-" + name;
        std::string wipe = "cmd /c rmdir /s /q \"" + folder + "\" >nul 2>nul";
        system(wipe.c_str());
        CreateDirectoryA(folder.c_str(), nullptr);
        exe = folder + "\\nurvo.exe";
        CopyFileA((program_dir() + "\\nurvo.exe").c_str(), exe.c_str(), FALSE);
    }
    ~program() { stop(); }

    std::string ini() const { return folder + "\\nurvo.ini"; }

    bool start()
    {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        std::string line = "\"" + exe + "\"";
        if (!CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.c_str(), &startup, &_process))
            return false;
        return wait_for([&] { return mainwindow() != nullptr; });
    }

    // The summary window is an "appwindow" too, but has a caption.
    HWND mainwindow() const
    {
        for (HWND w : windows_of(_process.dwProcessId, L"appwindow"))
            if (!(GetWindowLongW(w, GWL_STYLE) & WS_CAPTION)) return w;
        return nullptr;
    }
    DWORD pid() const { return _process.dwProcessId; }

    // Exit from the menu; the exit code, or -2 when the program did not end.
    int exit()
    {
        command(mainwindow(), 99);
        DWORD code = static_cast<DWORD>(-2);
        if (WaitForSingleObject(_process.hProcess, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(_process.hProcess, &code);
        stop();
        return static_cast<int>(code);
    }

    std::string folder;
    std::string exe;

private:
    void stop()
    {
        if (!_process.hProcess) return;
        if (WaitForSingleObject(_process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(_process.hProcess, 3);
        CloseHandle(_process.hThread);
        CloseHandle(_process.hProcess);
        _process = {};
    }

    PROCESS_INFORMATION _process{};
};

struct message {
    const char* from;
    const char* subject;
    const wchar_t* shown; // the subject as the user reads it
};

// Japanese words come as their mail headers carry them: ISO-2022-JP and UTF-8, B and Q.
const message report{"Emma Clarke <emma.clarke@example.com>", "Quarterly report draft",
                     L"Quarterly report draft"};
const message meeting{
    "=?iso-2022-jp?B?GyRCRURDZhsoQiAbJEJCQE86GyhC?= <tanaka@example.jp>",
    "=?iso-2022-jp?B?GyRCTWg9NSROQkckQTlnJG8kOyRLJEQkJCRGGyhC?=", L"来週の打ち合わせについて"};
const message urgent{
    "Ken Yamamoto <ken@example.jp>",
    "=?utf-8?B?44CQ6Iez5oCl44CR44K144O844OQ44O856e76KGM44Gu5Lu2?=", L"【至急】サーバー移行の件"};
const message dinner{"Oliver Brown <oliver@example.org>", "Dinner on Friday?",
                     L"Dinner on Friday?"};
const message pull{"GitHub <noreply@github.com>", "[nurvo] Pull request #42",
                   L"[nurvo] Pull request #42"};
const message photos{"=?utf-8?B?6Yi05pyoIOiKseWtkA==?= <hanako@example.jp>",
                     "=?UTF-8?Q?=E5=86=99=E7=9C=9F=E3=82=92=E9=80=81=E3=82=8A=E3=81=BE=E3=81=99?=",
                     L"写真を送ります"};

class endtoend : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.running()) << "the Dovecot fixture is not up";
        // The Japanese run must really be one: with English texts it would pass as well.
        const char* language = std::getenv("NURVO_LANGUAGE");
        ASSERT_EQ(japanese(), language && std::string(language) == "ja")
            << "code page " << GetACP();
        for (const char* user : {"idle", "poll", "pop"}) server.empty(user);
        mua = program_dir() + "\\..\\summary\\summary_mua.exe";
        // Mailbox names in the user's own language, as the settings dialog would save them.
        idle = japanese() ? L"受信箱" : L"Inbox";
        poll = japanese() ? L"仕事" : L"Work";
        pop = japanese() ? L"自宅" : L"Home";
    }

    void deliver(const std::string& user, const message& m)
    {
        server.deliver(user, m.subject, m.from);
    }

    // Where the mailer of mailbox `n` records its start. The name is plain ASCII: Wine with
    // a Japanese locale that the system has not generated cannot create other file names.
    std::string opened(int n) const
    {
        return nurvo.folder + "\\opened-" + std::to_string(n) + ".txt";
    }
    std::string mailer(int n) const { return "\"" + mua + "\" \"" + opened(n) + "\" opened"; }

    void configure()
    {
        std::string imap = server.imap_port(), pops = server.pop3s_port();
        std::ofstream ini(nurvo.ini(), std::ios::binary);
        ini << "[(preferences)]\r\ndelay=1\r\nballoon=120,2\r\nsummary=0,1,0\r\n"
            << "[(mascot)]\r\ntray=1\r\n"
            << "[" << to_narrow(idle) << "]\r\nuri=imap://idle@localhost:" << imap << "/INBOX\r\n"
            << "passwd=" << server.password("idle") << "\r\nperiod=15,1\r\n"
            << "mua=" << mailer(1) << "\r\n"
            << "[" << to_narrow(poll) << "]\r\nuri=imap://poll@localhost:" << imap << "/\r\n"
            << "passwd=" << server.password("poll") << "\r\nperiod=15,0\r\n"
            << "mua=" << mailer(2) << "\r\n"
            << "[" << to_narrow(pop) << "]\r\nuri=pop+ssl://pop@localhost:" << pops
            << "/#recent\r\n"
            << "passwd=" << server.password("pop") << "\r\nperiod=15,0\r\n";
    }

    // The tray's process, which draws the icon and owns its tip and balloon windows.
    static DWORD tray()
    {
        HWND shell = first_of(0, L"Shell_TrayWnd");
        return shell ? pid_of(shell) : 0;
    }

    test_dovecot server;
    std::string mua;
    std::wstring idle, poll, pop;
    program nurvo{japanese() ? "ja" : "en"};
};
} // namespace

TEST_F(endtoend, a_day_with_three_mailboxes)
{
    int tops = lines_with(rawlog(server.dir(), "pop"), "TOP ");
    deliver("idle", report);
    deliver("idle", meeting);
    deliver("poll", dinner);
    deliver("pop", pull);
    deliver("pop", photos);
    configure();
    ASSERT_TRUE(nurvo.start());
    screenicons icons(nurvo.exe);

    // The first pass: the tip counts everything, one balloon tells about all three.
    std::vector<std::wstring> seen;
    ASSERT_TRUE(wait_for([&] {
        seen = tooltips_of(tray(), false);
        return std::count(seen.begin(), seen.end(), status(5, 5)) == 1;
    })) << "tray tips: "
        << describe(seen);
    std::wstring balloon;
    HWND balloonwindow = nullptr;
    auto balloon_with = [&](const std::wstring& line) {
        return wait_for([&] {
            for (HWND tip : tipwindows(tray(), true)) {
                balloon = tooltext(tip);
                balloonwindow = tip;
                if (balloon.find(line) != std::wstring::npos) return true;
            }
            return false;
        });
    };
    // Its title announces mail, not a failure.
    auto announces_mail = [&] {
        const std::wstring mail = japanese() ? L"メールが届きました。" : L"You've got mail.";
        const std::wstring failure = japanese() ? L"メールの確認に失敗。" : L"Mail fetch failed.";
        double good = titlefit(balloonwindow, mail), bad = titlefit(balloonwindow, failure);
        EXPECT_LT(good, 1.0) << "the balloon's title is not \"" << to_narrow(mail, CP_UTF8) << "\"";
        EXPECT_GT(bad, 20.0) << "the balloon's title reads like \"" << to_narrow(failure, CP_UTF8)
                             << "\"";
    };
    ASSERT_TRUE(balloon_with(status(2, 2) + L" @ " + pop)) << describe(tooltips_of(tray(), true));
    ASSERT_TRUE(balloon_with(status(1, 1) + L" @ " + poll));
    ASSERT_TRUE(balloon_with(status(2, 2) + L" @ " + idle));
    EXPECT_EQ(
        block(balloon, idle),
        (std::vector<std::wstring>{status(2, 2) + L" @ " + idle, L"- " + std::wstring(report.shown),
                                   L"- " + std::wstring(meeting.shown)}))
        << to_narrow(balloon, CP_UTF8);
    EXPECT_EQ(block(balloon, poll),
              (std::vector<std::wstring>{status(1, 1) + L" @ " + poll,
                                         L"- " + std::wstring(dinner.shown)}));
    announces_mail();
    EXPECT_EQ(block(balloon, pop), (std::vector<std::wstring>{status(2, 2) + L" @ " + pop,
                                                              L"- " + std::wstring(pull.shown),
                                                              L"- " + std::wstring(photos.shown)}));

    // The tray icon hops while unseen mail is there.
    HWND trayicon = nullptr;
    if (HWND standalone = first_of(tray(), L"__winex11_standalone_tray"))
        trayicon = FindWindowExW(standalone, nullptr, L"__winex11_tray_icon", nullptr);
    ASSERT_TRUE(trayicon) << "no icon in Wine's tray";
    auto trayrect = [&] {
        RECT r{};
        GetWindowRect(trayicon, &r);
        return r;
    };
    std::set<int> frames = frames_seen(icons, trayrect, GetSystemMetrics(SM_CXSMICON));
    EXPECT_TRUE(hopping(frames)) << "frames: " << describe(frames);

    // New mail in the idling mailbox arrives without a poll; only its lines change.
    deliver("idle", urgent);
    ASSERT_TRUE(wait_for([&] {
        seen = tooltips_of(tray(), false);
        return std::count(seen.begin(), seen.end(), status(4, 6)) == 1;
    })) << "tray tips: "
        << describe(seen);
    ASSERT_TRUE(balloon_with(status(1, 3) + L" @ " + idle));
    EXPECT_EQ(block(balloon, idle), (std::vector<std::wstring>{status(1, 3) + L" @ " + idle,
                                                               L"- " + std::wstring(urgent.shown)}))
        << to_narrow(balloon, CP_UTF8);
    EXPECT_EQ(block(balloon, pop).size(), 3u) << to_narrow(balloon, CP_UTF8);
    announces_mail();

    // New mail opened the summary by itself: every unseen message, decoded, with its mailbox.
    const std::wstring summarytitle = japanese() ? L"一覧 - nurvo" : L"Summary - nurvo";
    HWND summary = nullptr, list = nullptr;
    ASSERT_TRUE(wait_for([&] {
        for (HWND w : windows_of(nurvo.pid(), L"appwindow"))
            if (IsWindowVisible(w) && title(w) == summarytitle) summary = w;
        list = summary ? FindWindowExW(summary, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
        return list && rows(list) == 6;
    })) << "no summary window with six rows";
    std::multiset<std::wstring> shown,
        expected{
            std::wstring(report.shown) + L"|" + idle, std::wstring(meeting.shown) + L"|" + idle,
            std::wstring(urgent.shown) + L"|" + idle, std::wstring(dinner.shown) + L"|" + poll,
            std::wstring(pull.shown) + L"|" + pop,    std::wstring(photos.shown) + L"|" + pop};
    int urgentrow = -1;
    bool tanaka = false;
    for (int row = 0; row < rows(list); ++row) {
        shown.insert(listcell(list, row, 0) + L"|" + listcell(list, row, 3));
        if (listcell(list, row, 0) == urgent.shown) urgentrow = row;
        if (listcell(list, row, 0) == meeting.shown)
            tanaka = listcell(list, row, 1).find(L"田中 太郎") != std::wstring::npos;
    }
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(tanaka) << "the Japanese sender is not shown decoded";

    // A double click on a row starts that mailbox's mailer and closes the summary.
    ASSERT_GE(urgentrow, 0);
    RECT row = itemrect(list, urgentrow);
    click(list, {(row.left + row.right) / 2, (row.top + row.bottom) / 2}, 2);
    EXPECT_TRUE(wait_for([&] { return contents(opened(1)) == "opened\n"; }, 30))
        << "mailer not started";
    EXPECT_TRUE(wait_for([&] { return !IsWindow(summary); }, 30));
    EXPECT_EQ(GetFileAttributesA(opened(2).c_str()), INVALID_FILE_ATTRIBUTES);

    // The settings dialog: a new period for the polled mailbox; the program rebuilds itself
    // with it and fetches again at once.
    HWND before = nurvo.mainwindow();
    command(before, 11);
    HWND settings = nullptr, box = nullptr;
    ASSERT_TRUE(
        wait_for([&] { return (settings = first_of(nurvo.pid(), L"#32770")) != nullptr; }, 30));
    EXPECT_EQ(title(settings), japanese() ? L"設定 - nurvo" : L"Settings - nurvo");
    HWND mailboxes = GetDlgItem(settings, IDC_MAIN_MAILBOXES);
    ASSERT_EQ(SendMessageW(mailboxes, LB_GETCOUNT, 0, 0), 3);
    SendMessageW(mailboxes, LB_SETCURSEL, 1, 0);
    PostMessageW(settings, WM_COMMAND, MAKEWPARAM(IDC_MAIN_MAILBOXES, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(mailboxes));
    PostMessageW(settings, WM_COMMAND, MAKEWPARAM(IDC_MAIN_EDIT, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(settings, IDC_MAIN_EDIT)));
    ASSERT_TRUE(wait_for(
        [&] {
            for (HWND w : windows_of(nurvo.pid(), L"#32770"))
                if (GetWindow(w, GW_OWNER) == settings && IsWindowVisible(w)) box = w;
            return box != nullptr;
        },
        30));
    wchar_t name[64] = L"";
    GetDlgItemTextW(box, IDC_MAILBOX_NAME, name, 64);
    EXPECT_EQ(name, poll);
    SetDlgItemTextW(box, IDC_MAILBOX_PERIOD, L"7");
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    ASSERT_TRUE(wait_for([&] { return !IsWindow(box); }, 30));
    PostMessageW(settings, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(settings, IDOK)));
    ASSERT_TRUE(wait_for([&] {
        HWND now = nurvo.mainwindow();
        return now && now != before;
    })) << "the program did not rebuild";
    EXPECT_NE(contents(nurvo.ini()).find("period=7,0"), std::string::npos) << contents(nurvo.ini());
    // The rebuilt engine knows no IMAP message yet but kept the POP3 ids: the POP3 mails were
    // reported once and are not fetched again.
    ASSERT_TRUE(wait_for([&] {
        seen = tooltips_of(tray(), false);
        return std::count(seen.begin(), seen.end(), status(4, 4)) == 1;
    })) << "tray tips: "
        << describe(seen);

    // To the desktop as the mascot, away from where the summary opens, then Exit: the place, the
    // mode and the POP3 ids are written.
    command(nurvo.mainwindow(), 10);
    ASSERT_TRUE(wait_for([&] { return IsWindowVisible(nurvo.mainwindow()) != FALSE; }, 30));
    SetWindowPos(nurvo.mainwindow(), nullptr, 1120, 880, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(nurvo.exit(), 0);
    std::string saved = contents(nurvo.ini());
    EXPECT_NE(saved.find("position=1120,880,"), std::string::npos) << saved;
    EXPECT_NE(saved.find("tray=0"), std::string::npos) << saved;
    // The passwords written in clear text were replaced by their protected form.
    EXPECT_EQ(saved.find("passwd=pw-"), std::string::npos) << saved;
    auto cache =
        saved.find("[(cache:pop+ssl://pop@localhost:" + server.pop3s_port() + "/#recent)]");
    ASSERT_NE(cache, std::string::npos) << saved;
    std::string section = saved.substr(cache, saved.find("\r\n[", cache + 1) - cache);
    EXPECT_EQ(lines_with(section, "="), 2) << section;
    // Both IMAP mailboxes were upgraded with STARTTLS, which they now must keep offering.
    EXPECT_EQ(lines_with(saved, "tls=1"), 2) << saved;

    // The next start is a mascot at the same place; its own tip shows the counts, the POP3
    // messages stay known, and it hops.
    ASSERT_TRUE(nurvo.start());
    EXPECT_TRUE(wait_for([&] { return IsWindowVisible(nurvo.mainwindow()) != FALSE; }, 30));
    RECT place{};
    GetWindowRect(nurvo.mainwindow(), &place);
    EXPECT_EQ(place.left, 1120);
    EXPECT_EQ(place.top, 880);
    ASSERT_TRUE(wait_for([&] {
        seen = tooltips_of(nurvo.pid(), false);
        return std::count(seen.begin(), seen.end(), status(4, 4)) == 1;
    })) << "tips: "
        << describe(seen);
    // The cache stays in the file while the program runs: a crash now would keep it.
    EXPECT_NE(contents(nurvo.ini()).find(section), std::string::npos) << contents(nurvo.ini());
    auto mascotrect = [&] {
        RECT r{};
        GetWindowRect(nurvo.mainwindow(), &r);
        return r;
    };
    frames = frames_seen(icons, mascotrect, place.right - place.left);
    EXPECT_TRUE(hopping(frames)) << "frames: " << describe(frames);

    // With the messages gone from the server, a fetch from the menu leaves nothing unseen
    // and the mascot sleeps. Fetch is off while a pass runs (the idling mailbox may be
    // scanning), so it is asked for again until it took.
    server.empty("idle");
    server.empty("poll");
    int asked = 0;
    ASSERT_TRUE(wait_for([&] {
        if (asked++ % 50 == 0) command(nurvo.mainwindow(), 1);
        seen = tooltips_of(nurvo.pid(), false);
        return std::count(seen.begin(), seen.end(), status(0, 0)) == 1;
    })) << "tips: "
        << describe(seen);
    frames = frames_seen(icons, mascotrect, place.right - place.left);
    EXPECT_TRUE(sleeping(frames)) << "frames: " << describe(frames);
    EXPECT_EQ(nurvo.exit(), 0);

    // Every POP3 header was fetched once; the polled mailbox always spoke TLS after STARTTLS.
    EXPECT_EQ(lines_with(rawlog(server.dir(), "pop"), "TOP "), tops + 2);
    std::istringstream log(contents(server.dir() + "\\dovecot.log"));
    int logins = 0, secured = 0;
    for (std::string line; std::getline(log, line);)
        if (line.find("Login: user=<poll>") != std::string::npos) {
            ++logins;
            secured += line.find(", TLS,") != std::string::npos;
        }
    EXPECT_GE(logins, 3);
    EXPECT_EQ(secured, logins);
}

// Three mailboxes that cannot work, each for another reason; the balloon of the mascot says
// which, under each error line, in the user's language.
TEST_F(endtoend, a_failed_fetch_says_why)
{
    std::string selfsigned = selfsigned_port();
    ASSERT_FALSE(selfsigned.empty()) << "the TLS peers are not up";
    const std::wstring password = japanese() ? L"パスワード" : L"Password",
                       certificate = japanese() ? L"証明書" : L"Certificate",
                       unreachable = japanese() ? L"停止中" : L"Stopped";
    {
        std::ofstream ini(nurvo.ini(), std::ios::binary);
        ini << "[(preferences)]\r\ndelay=1\r\nballoon=120,2\r\n"
            << "[(mascot)]\r\ntray=0\r\n"
            << "[" << to_narrow(password) << "]\r\nuri=imap://poll@localhost:" << server.imap_port()
            << "/\r\npasswd=not-the-password\r\nperiod=15,0\r\n"
            << "[" << to_narrow(certificate) << "]\r\nuri=pop+ssl://pop@localhost:" << selfsigned
            << "/\r\npasswd=pw-pop\r\nperiod=15,0\r\n"
            << "[" << to_narrow(unreachable)
            << "]\r\nuri=imap://idle@127.0.0.1:" << test_network::closed_port()
            << "/\r\npasswd=pw-idle\r\nperiod=15,0\r\n";
    }
    ASSERT_TRUE(nurvo.start());

    const std::wstring error =
        japanese() ? L"メール確認でエラー発生 @ " : L"A fetch error occurred. @ ";
    std::wstring balloon;
    ASSERT_TRUE(wait_for([&] {
        for (HWND tip : tipwindows(nurvo.pid(), true)) {
            balloon = tooltext(tip);
            if (lines_of(balloon).size() == 6) return true;
        }
        return false;
    })) << to_narrow(balloon, CP_UTF8);
    struct expected {
        const std::wstring& mailbox;
        const wchar_t* english;
        const wchar_t* japanese;
    } const reasons[] = {
        {password, L"Name or password refused: Authentication failed.",
         L"ユーザー名/パスワード拒否: Authentication failed."},
        {certificate, L"The server's certificate could not be verified.",
         L"サーバーの証明書を検証できません。"},
        {unreachable, L"The server could not be reached.", L"サーバーに接続できません。"},
    };
    std::vector<std::wstring> lines = lines_of(balloon);
    for (const expected& e : reasons) {
        auto head = std::find(lines.begin(), lines.end(), error + e.mailbox);
        ASSERT_NE(head, lines.end()) << to_narrow(balloon, CP_UTF8);
        ASSERT_NE(head + 1, lines.end());
        EXPECT_EQ(head[1], japanese() ? e.japanese : e.english) << to_narrow(balloon, CP_UTF8);
    }
    EXPECT_EQ(nurvo.exit(), 0);
}

namespace {
// Lines of `text` (split at CRLF) that start with one of `commands` after an IMAP4 tag, or
// right away as POP3 commands do.
std::vector<std::string> password_lines(const std::string& text)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::string const command = line.substr(line.find(' ') + 1);
        for (const char* word : {"LOGIN ", "USER ", "PASS "})
            if (command.rfind(word, 0) == 0 || line.rfind(word, 0) == 0) found.push_back(line);
    }
    return found;
}

int occurrences(const std::string& text, const std::string& needle)
{
    int count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}
} // namespace

// One mailbox that signs in with OAuth 2.0, from a token an administrator wrote in clear text
// to a revoked sign-in and the user's new one, on IMAP4 with IDLE through a relay that keeps
// the connection in the clear (loopback), so that everything the program sends can be read.
TEST(signin, a_token_mailbox_from_its_clear_token_to_a_new_sign_in)
{
    test_mailserver const dovecot("NURVO_OAUTH_DOVECOT");
    ASSERT_TRUE(dovecot.ports.count("IMAP")) << "the OAuth Dovecot fixture is not up";
    test_relay relay(dovecot.ports.at("IMAP"));
    relay.strip(true);
    std::string sent;
    auto const take_sent = [&] {
        sent += relay.sent();
        return sent;
    };
    auto const logins = [&] {
        return lines_with(contents((dovecot.dir / "dovecot.log").string()), "Login: user=<alice>");
    };
    auto const maildir = dovecot.dir / "home" / "alice" / "Maildir";
    // Whatever an earlier run left there.
    for (const char* folder : {"new", "cur"})
        for (auto const& file : std::filesystem::directory_iterator(maildir / folder))
            std::filesystem::remove(file.path());
    int serial = 0;
    auto const deliver = [&](const std::string& subject) {
        std::string const name =
            "signin." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(++serial);
        std::ofstream((maildir / "tmp" / name).string(), std::ios::binary)
            << "From: Sender <sender@example.org>\r\nSubject: " << subject
            << "\r\nDate: Tue, 22 Dec 2026 12:00:00 +0000\r\n\r\nHello.\r\n";
        MoveFileA((maildir / "tmp" / name).string().c_str(),
                  (maildir / "new" / name).string().c_str());
    };

    auto const first = test_signin::sign_in();
    ASSERT_FALSE(first.refresh_token.empty());
    program nurvo(japanese() ? "signin-ja" : "signin");
    auto const base = test_signin::server();
    {
        std::ofstream ini(nurvo.ini(), std::ios::binary);
        ini << "[(preferences)]\r\ndelay=1\r\nballoon=120,2\r\n[(mascot)]\r\ntray=0\r\n"
            << "[Mail]\r\nuri=imap://alice@127.0.0.1:" << relay.port() << "/\r\nperiod=15,1\r\n"
            << "auth=oauth2\r\ntoken=" << first.refresh_token << "\r\n"
            << "oauth-authorize=" << base << "/authorize\r\noauth-token=" << base << "/token\r\n"
            << "oauth-scope=mail offline_access\r\noauth-client=nurvo-test\r\n";
    }
    const std::wstring error =
        japanese() ? L"メール確認でエラー発生 @ Mail" : L"A fetch error occurred. @ Mail";
    const std::wstring expired = japanese() ? L"サインイン期限切れ。再サインインしてください。"
                                            : L"Sign-in expired: sign in again.";
    // Every balloon seen while the sign-in should work, so that one that came and went
    // between two looks is not missed: a balloon stays up for 120 s.
    std::vector<std::wstring> failures;
    auto const no_failure = [&] {
        for (HWND tip : tipwindows(nurvo.pid(), true)) {
            std::wstring const text = tooltext(tip);
            if (text.find(error) != std::wstring::npos) failures.push_back(text);
        }
        return failures.empty();
    };
    auto const status_is = [&](int recent, int unseen) {
        auto const tips = tooltips_of(nurvo.pid(), false);
        return std::count(tips.begin(), tips.end(), status(recent, unseen)) == 1;
    };
    int const refreshed = test_signin::refreshes();
    int const logged_in = logins();

    // At the start the token in clear text is protected in the file, and the mailbox idles
    // after a login with it.
    ASSERT_TRUE(nurvo.start());
    EXPECT_TRUE(wait_for([&] {
        std::string const ini = contents(nurvo.ini());
        return ini.find(first.refresh_token) == std::string::npos &&
               ini.find("\r\ntoken=") != std::string::npos;
    })) << "the token is still in clear text: "
        << contents(nurvo.ini());
    ASSERT_TRUE(wait_for([&] { return take_sent().find(" IDLE\r\n") != std::string::npos; }))
        << "no IDLE after the login; the program sent:\n"
        << sent;
    EXPECT_EQ(logins(), logged_in + 1);
    EXPECT_EQ(occurrences(sent, " AUTHENTICATE XOAUTH2 "), 1) << sent;
    deliver("While idling");
    EXPECT_TRUE(wait_for([&] { return status_is(1, 1) || !no_failure(); }))
        << "the idling mailbox did not report the new message; tips: "
        << describe(tooltips_of(nurvo.pid(), false));
    EXPECT_TRUE(no_failure()) << describe(failures);
    EXPECT_EQ(test_signin::refreshes(), refreshed + 1)
        << "the refresh token brought the first access token, which is still good";

    // The access token expires at the server and the connection drops: the reconnection's
    // refused token is refreshed, and no failure shows.
    test_signin::server_hook("expire");
    std::size_t const mark = take_sent().size();
    relay.cut();
    EXPECT_TRUE(wait_for([&] {
        return (take_sent().find(" IDLE\r\n", mark) != std::string::npos &&
                logins() == logged_in + 2) ||
               !no_failure();
    })) << "no new IDLE connection after the cut; the program sent:\n"
        << sent;
    EXPECT_EQ(test_signin::refreshes(), refreshed + 2);
    EXPECT_EQ(occurrences(sent, " AUTHENTICATE XOAUTH2 "), 3) << "the old token, then the new one";
    EXPECT_TRUE(no_failure()) << describe(failures);
    EXPECT_EQ(contents(nurvo.ini()).find(first.refresh_token), std::string::npos);

    // A revoked sign-in: the refresh fails, the reason says so once, the token leaves the
    // file, and the retries that follow ask the token endpoint nothing and send no token.
    test_signin::server_hook("revoke");
    test_signin::server_hook("expire");
    relay.cut();
    std::wstring balloon;
    ASSERT_TRUE(wait_for([&] {
        for (HWND tip : tipwindows(nurvo.pid(), true))
            if ((balloon = tooltext(tip)).find(error) != std::wstring::npos) return true;
        return false;
    })) << "no failure balloon after the revocation";
    std::vector<std::wstring> const lines = lines_of(balloon);
    auto const head = std::find(lines.begin(), lines.end(), error);
    ASSERT_NE(head, lines.end()) << to_narrow(balloon, CP_UTF8);
    ASSERT_NE(head + 1, lines.end()) << to_narrow(balloon, CP_UTF8);
    EXPECT_EQ(head[1], expired) << to_narrow(balloon, CP_UTF8);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), expired), 1) << to_narrow(balloon, CP_UTF8);
    int const asked = test_signin::refreshes();
    EXPECT_EQ(asked, refreshed + 3);
    EXPECT_TRUE(wait_for([&] {
        return contents(nurvo.ini()).find("\r\ntoken=") == std::string::npos;
    })) << contents(nurvo.ini());
    int const tries = relay.accepted(), authentications = occurrences(take_sent(), "AUTHENTICATE");
    ASSERT_TRUE(wait_for([&] { return relay.accepted() >= tries + 2; }))
        << "the mailbox was not tried again; connections: " << relay.accepted();
    EXPECT_EQ(test_signin::refreshes(), asked);
    EXPECT_EQ(occurrences(take_sent(), "AUTHENTICATE"), authentications) << sent;

    // "Sign in again" opens the mailbox's dialog, whose sign-in through the browser and OK
    // rebuild the program, which then checks the mailbox with the new sign-in.
    test_signin::use_browser();
    HWND before = nurvo.mainwindow();
    command(before, 13);
    HWND dialog = nullptr;
    ASSERT_TRUE(wait_for(
        [&] {
            for (HWND w : windows_of(nurvo.pid(), L"#32770"))
                if (IsWindowVisible(w) && GetDlgItem(w, IDC_MAILBOX_SIGNIN)) dialog = w;
            return dialog != nullptr;
        },
        30))
        << "no mailbox dialog";
    auto const item_text = [&](int id) {
        wchar_t text[128] = L"";
        GetDlgItemTextW(dialog, id, text, 128);
        return std::wstring(text);
    };
    EXPECT_EQ(item_text(IDC_MAILBOX_NAME), L"Mail");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_MAILBOX_SIGNIN)));
    EXPECT_EQ(item_text(IDC_MAILBOX_SIGNIN_STATE),
              japanese() ? L"サインインしていません" : L"Not signed in");
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_MAILBOX_SIGNIN, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_MAILBOX_SIGNIN)));
    ASSERT_TRUE(wait_for([&] {
        return item_text(IDC_MAILBOX_SIGNIN_STATE) ==
               (japanese() ? L"サインイン済み" : L"Signed in");
    })) << "the dialog says \""
        << to_narrow(item_text(IDC_MAILBOX_SIGNIN_STATE), CP_UTF8) << "\"; the browser's log:\n"
        << test_signin::slurp(test_signin::unix_dir() + "/browser.log");
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    ASSERT_TRUE(wait_for([&] {
        HWND now = nurvo.mainwindow();
        return now && now != before;
    })) << "the program did not rebuild";
    failures.clear();
    EXPECT_TRUE(wait_for([&] {
        return (status_is(1, 1) && logins() == logged_in + 3) || !no_failure();
    })) << "no check with the new sign-in; tips: "
        << describe(tooltips_of(nurvo.pid(), false));
    EXPECT_TRUE(no_failure()) << describe(failures);
    EXPECT_NE(contents(nurvo.ini()).find("\r\ntoken="), std::string::npos);
    EXPECT_EQ(nurvo.exit(), 0);

    // Only tokens went out, never a password command.
    EXPECT_EQ(password_lines(take_sent()), std::vector<std::string>{}) << sent;
    EXPECT_GE(occurrences(sent, " AUTHENTICATE XOAUTH2 "), 4) << sent;
}
