// Figures of the fetch engine against the Dovecot of scripts/figures: what the process costs
// with ten mailboxes over many passes, how soon pushed mail is reported compared with the
// server's own push, what a first fetch of a large mailbox says to the server, how long a
// POP3 cache takes to go into the settings file and back, and what the main window's
// animation costs with no mail, watched and while the session is locked. Prints the figures
// and judges none of them.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <psapi.h>
#include <wtsapi32.h>

#include "mailbox/engine/model.h"
#include "mailbox/engine/test_recorder.h"
#include "mailbox/protocol/test_dovecot.h"
#include "setting/memory.h"
#include "setting/profile.h"
#include "setting/repository.h"
#include "window/framework/test_window_peer.h"
#include "window/notify/createmainwindow.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {
test_dovecot server;
setting::memory settings;

double now_ms()
{
    static LARGE_INTEGER const frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void configure(std::string const& name, std::string const& uri, std::string const& period,
               std::string const& password)
{
    auto section = settings.storage(name);
    section->write("uri", uri);
    section->write("period", period);
    // The fixture's certificate is not trusted in this Wine prefix.
    section->write("verify", "0");
    section->write("passwd", password);
}

std::string imap(std::string const& user, std::string const& port)
{
    return "imap://" + user + "@127.0.0.1:" + port + "/";
}
std::string pop(std::string const& user)
{
    return "pop://" + user + "@127.0.0.1:" + server.pop3_port() + "/";
}

bool settle(model& m)
{
    return pump_until([&] {
        for (auto box = m.mailboxes; box; box = static_cast<model::mbox*>(box->next))
            if (box->state != model::mbox::run_state::idle) return false;
        return true;
    });
}

// Wine leaves PrivateUsage at 0 and GetProcessHandleCount answers 0, so the figures come
// also from the address space (committed private pages) and from the system's handle table.
std::size_t committed_private()
{
    std::size_t total = 0;
    MEMORY_BASIC_INFORMATION region;
    for (char const* at = nullptr; VirtualQuery(at, &region, sizeof region);
         at = static_cast<char const*>(region.BaseAddress) + region.RegionSize)
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    return total;
}

int handles_in_system_table()
{
    struct entry {
        ULONG process;
        BYTE type, flags;
        USHORT handle;
        PVOID object;
        ACCESS_MASK access;
    };
    struct table {
        ULONG count;
        entry handles[1];
    };
    using query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    constexpr ULONG system_handle_information = 16;
    constexpr LONG info_length_mismatch = static_cast<LONG>(0xC0000004);
    auto const ntquery = reinterpret_cast<query>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!ntquery) return -1;
    std::vector<char> buffer(1 << 16);
    LONG status;
    ULONG needed = 0;
    while ((status = ntquery(system_handle_information, buffer.data(),
                             static_cast<ULONG>(buffer.size()), &needed)) == info_length_mismatch &&
           buffer.size() < (std::size_t{1} << 28))
        buffer.resize(buffer.size() * 2);
    if (status != 0) return -1;
    auto const* handles = reinterpret_cast<table const*>(buffer.data());
    int count = 0;
    for (ULONG i = 0; i < handles->count; ++i)
        count += handles->handles[i].process == GetCurrentProcessId();
    return count;
}

void print_process(char const* when)
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(),
                            reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    std::printf("  %-17s PrivateUsage %7.1f KB, committed private %7.1f KB, "
                "%d threads, %lu handles (system table: %d)\n",
                when, static_cast<double>(counters.PrivateUsage) / 1024.0,
                static_cast<double>(committed_private()) / 1024.0, threads_of_this_process(),
                static_cast<unsigned long>(handles), handles_in_system_table());
    std::fflush(stdout);
}

// Ten mailboxes, half IMAP4 and half POP3, fetched 100 times with a message arriving for one
// of them before each pass, so that every pass has something to take in.
void memory_figures(std::vector<std::string> const& users)
{
    std::printf("Engine with %zu mailboxes, 100 fetch passes:\n", users.size());
    for (std::size_t i = 0; i < users.size(); ++i) {
        auto const& user = users[i];
        for (int n = 0; n < 3; ++n) server.deliver(user, "waiting " + std::to_string(n));
        configure("box" + std::to_string(i), i % 2 ? pop(user) : imap(user, server.imap_port()),
                  "15,0", server.password(user));
    }
    recorder window;
    print_process("before the engine:");
    {
        model m(window, GetTickCount);
        for (int pass = 1; pass <= 100; ++pass) {
            server.deliver(users[pass % users.size()], "pass " + std::to_string(pass));
            window.fetch(m, true);
            if (!settle(m)) {
                std::printf("  pass %d did not end\n", pass);
                break;
            }
            if (pass == 10) print_process("after pass 10:");
            if (pass == 100) print_process("after pass 100:");
        }
    }
    for (std::size_t i = 0; i < users.size(); ++i) settings.erase("box" + std::to_string(i));
}

// A loopback relay for one connection that counts the round trips of the client: each time
// the client speaks after the server has answered (or first of all) starts one.
class counting_relay {
public:
    explicit counting_relay(std::string const& target) : _target(std::stoi(target))
    {
        _listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = loopback(0);
        int size = sizeof address;
        bind(_listener, reinterpret_cast<sockaddr*>(&address), size);
        listen(_listener, 1);
        getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &size);
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { serve(); });
    }
    counting_relay(counting_relay const&) = delete;
    counting_relay& operator=(counting_relay const&) = delete;
    ~counting_relay()
    {
        _stopping = true;
        _thread.join();
        closesocket(_listener);
    }
    std::string port() const { return std::to_string(_port); }
    int round_trips() const { return _round_trips; }
    long long sent() const { return _sent; }
    long long received() const { return _received; }
    bool starttls() const { return _starttls; }

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<u_short>(port));
        return a;
    }
    void serve()
    {
        SOCKET client = INVALID_SOCKET;
        while (!_stopping && client == INVALID_SOCKET) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(_listener, &set);
            timeval wait{0, 50000};
            if (select(0, &set, nullptr, nullptr, &wait) > 0)
                client = accept(_listener, nullptr, nullptr);
        }
        if (client == INVALID_SOCKET) return;
        SOCKET upstream = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = loopback(_target);
        bool open = connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        bool client_spoke_last = false;
        char buffer[16384];
        while (open && !_stopping) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(client, &set);
            FD_SET(upstream, &set);
            timeval wait{0, 50000};
            if (select(0, &set, nullptr, nullptr, &wait) <= 0) continue;
            for (bool from_client : {true, false}) {
                SOCKET from = from_client ? client : upstream, to = from_client ? upstream : client;
                if (!open || !FD_ISSET(from, &set)) continue;
                int n = recv(from, buffer, sizeof buffer, 0);
                if (n <= 0 || send(to, buffer, n, 0) != n) {
                    open = false;
                    break;
                }
                if (from_client) {
                    if (!client_spoke_last) ++_round_trips;
                    if (std::string_view(buffer, n).find(" STARTTLS\r\n") != std::string_view::npos)
                        _starttls = true;
                    _sent += n;
                } else {
                    _received += n;
                }
                client_spoke_last = from_client;
            }
        }
        closesocket(upstream);
        closesocket(client);
    }

    int _target;
    int _port = 0;
    SOCKET _listener = INVALID_SOCKET;
    std::atomic<bool> _stopping{false};
    std::atomic<int> _round_trips{0};
    std::atomic<long long> _sent{0}, _received{0};
    std::atomic<bool> _starttls{false};
    std::thread _thread;
};

// The commands of every session of the user, from the server's own protocol log.
int logged_commands(std::string const& user)
{
    char const* dir = std::getenv("NURVO_ENGINE_DOVECOT");
    std::string path = "Z:" + std::string(dir ? dir : "") + "/home/" + user + "/dovecot.rawlog/";
    std::replace(path.begin(), path.end(), '/', '\\');
    int count = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "*.in").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return -1;
    do {
        std::ifstream in(path + found.cFileName, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            auto space = line.find(' ');
            // A tagged line; the DONE that ends an IDLE has no tag and is no command.
            if (space != std::string::npos && space > 0 && space + 1 < line.size()) ++count;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

void first_fetch_figures(std::string const& user)
{
    int const messages = 1000;
    std::printf("First fetch of a mailbox with %d unseen messages:\n", messages);
    double const start = now_ms();
    for (int n = 0; n < messages; ++n) server.deliver(user, "unseen " + std::to_string(n));
    std::printf("  (delivered in %.0f ms)\n", now_ms() - start);
    counting_relay relay(server.imap_port());
    configure("large", imap(user, relay.port()), "15,0", server.password(user));
    recorder window;
    double fetch_ms = 0;
    std::size_t mails = 0;
    {
        model m(window, GetTickCount);
        double const begin = now_ms();
        window.fetch(m, true);
        if (!settle(m)) std::printf("  the fetch did not end\n");
        fetch_ms = now_ms() - begin;
        std::lock_guard<std::mutex> hold(m.mailboxes->lock);
        mails = m.mailboxes->mails.size();
    }
    settings.erase("large");
    std::printf("  %zu messages reported in %.0f ms\n", mails, fetch_ms);
    std::printf("  commands after login (server's log): %d\n", logged_commands(user));
    std::printf("  round trips, login%s included: %d (%lld bytes sent, %lld received)\n",
                relay.starttls() ? " and STARTTLS handshake" : "", relay.round_trips(),
                relay.sent(), relay.received());
    std::fflush(stdout);
}

// A bare IMAP4 client that idles on the mailbox beside the engine and notes when the server
// tells it of new mail.
class raw_idler {
public:
    explicit raw_idler(std::string const& user)
    {
        _socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // A server that never answers ends the run instead of holding it.
        DWORD const timeout = patience;
        setsockopt(_socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char const*>(&timeout),
                   sizeof timeout);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<u_short>(std::stoi(server.imap_port())));
        _ok = connect(_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && until("* OK") &&
              say("a LOGIN " + user + " " + server.password(user)) && until("a OK") &&
              say("b SELECT INBOX") && until("b OK");
    }
    raw_idler(raw_idler const&) = delete;
    raw_idler& operator=(raw_idler const&) = delete;
    ~raw_idler() { closesocket(_socket); }

    bool ok() const { return _ok; }
    bool idle() { return _ok = _ok && say("c IDLE") && until("+"); }
    // Waits for the EXISTS; returns its time.
    double exists()
    {
        _ok = _ok && until(" EXISTS", false);
        return now_ms();
    }
    bool done() { return _ok = _ok && say("DONE") && until("c OK"); }

private:
    bool say(std::string const& line)
    {
        std::string out = line + "\r\n";
        return send(_socket, out.data(), static_cast<int>(out.size()), 0) ==
               static_cast<int>(out.size());
    }
    // Reads lines until one starts with (or, without `at_start`, contains) `text`.
    bool until(std::string const& text, bool at_start = true)
    {
        for (;;) {
            auto end = _buffer.find("\r\n");
            while (end != std::string::npos) {
                std::string line = _buffer.substr(0, end);
                _buffer.erase(0, end + 2);
                if (at_start ? line.rfind(text, 0) == 0 : line.find(text) != std::string::npos)
                    return true;
                end = _buffer.find("\r\n");
            }
            char chunk[4096];
            int n = recv(_socket, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            _buffer.append(chunk, n);
        }
    }

    SOCKET _socket = INVALID_SOCKET;
    std::string _buffer;
    bool _ok = false;
};

void idle_figures(std::string const& user)
{
    int const rounds = 5;
    std::printf("New mail in an IDLE mailbox, from the write into Maildir/new:\n");
    configure("idle", imap(user, server.imap_port()), "15,1", server.password(user));
    recorder window;
    std::vector<double> engine, dovecot;
    {
        model m(window, GetTickCount);
        // The first results message that shows the message; the engine may report more.
        std::size_t expected = 0;
        double reported = 0;
        window.during_results = [&] {
            std::lock_guard<std::mutex> hold(m.mailboxes->lock);
            if (!reported && m.mailboxes->mails.size() >= expected) reported = now_ms();
        };
        window.fetch(m, true);
        raw_idler raw(user);
        bool const ready = pump_until([&] { return window.results == 1; }) && raw.ok();
        if (!ready) std::printf("  no IDLE session\n");
        for (int round = 0; ready && round < rounds; ++round) {
            // Gives the engine a moment to send its IDLE again after the previous report,
            // delivering whatever it reports meanwhile.
            double const pause = now_ms();
            pump_until([&] { return now_ms() - pause > 500; });
            if (!raw.idle()) break;
            double pushed = 0;
            std::thread reader([&] { pushed = raw.exists(); });
            expected = static_cast<std::size_t>(round) + 1;
            reported = 0;
            double const written = now_ms();
            server.deliver(user, "pushed " + std::to_string(round));
            bool const seen = pump_until([&] { return reported != 0; });
            reader.join();
            if (!seen || !raw.ok()) break;
            engine.push_back(reported - written);
            dovecot.push_back(pushed - written);
            std::printf("  round %d: results message after %7.1f ms, Dovecot's EXISTS after "
                        "%7.1f ms\n",
                        round + 1, engine.back(), dovecot.back());
            if (!raw.done()) break;
        }
        window.during_results = nullptr;
    }
    settings.erase("idle");
    if (!engine.empty()) {
        std::sort(engine.begin(), engine.end());
        std::sort(dovecot.begin(), dovecot.end());
        std::printf("  median: results message %.1f ms, Dovecot's EXISTS %.1f ms\n",
                    engine[engine.size() / 2], dovecot[dovecot.size() / 2]);
    }
    std::fflush(stdout);
}
double cpu_seconds()
{
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return -1;
    auto const ticks = [](FILETIME const& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) / 1e7;
}

// Runs this thread's messages for `ms`, waking only when one comes: a polling pump would cost
// more than what is measured.
void run_messages(DWORD ms)
{
    DWORD const start = GetTickCount();
    for (DWORD spent = 0; spent < ms; spent = GetTickCount() - start) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - spent, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// The main window with no mail shows the sleeping animation for ever. Process CPU time (user
// and kernel, GetProcessTimes) over NURVO_REST_SECONDS (default 60) each, scaled to five
// minutes; the window server's share is not in it.
void rest_figures()
{
    char const* value = std::getenv("NURVO_REST_SECONDS");
    int const seconds = std::max(value ? std::atoi(value) : 60, 1);
    std::printf("Main window with no mail, CPU of this process, measured over %d s and scaled to "
                "5 minutes:\n",
                seconds);
    for (char const* tray : {"0", "1"}) {
        settings.storage("(mascot)")->write("tray", tray);
        auto main = createmainwindow();
        main->showstatus(true, 0, 0);
        run_messages(1000);
        auto const cpu_over_five_minutes = [&] {
            double const before = cpu_seconds();
            run_messages(static_cast<DWORD>(seconds) * 1000);
            return (cpu_seconds() - before) * 300.0 / seconds;
        };
        double const animating = cpu_over_five_minutes();
        SendMessageW(main->hwnd(), WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
        double const locked = cpu_over_five_minutes();
        std::printf("  %-7s animating %.2f s, session locked %.2f s (the timer %s while locked)\n",
                    main->traymode() ? "tray:" : "mascot:", animating, locked,
                    timer_test_peer::armed(*main) ? "ran" : "stood still");
        std::fflush(stdout);
    }
    settings.erase("(mascot)");
}

// The engine's start (which takes the cache in) and its stop (which writes it out) with a
// real settings file beside mailboxes that are never fetched, as at Exit and at log-off.
void cache_figures()
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string const file =
        std::string(temp) + "nurvo-bench-" + std::to_string(GetCurrentProcessId()) + ".ini";
    std::printf("POP3 cache in the settings file (one mailbox, four others beside it):\n");
    recorder window;
    for (int const ids : {1000, 8000}) {
        DeleteFileA(file.c_str());
        double save_ms = 0, load_ms = 0, unchanged_ms = 0;
        {
            setting::_profile profile(file);
            setting::repository* const previous = setting::use(&profile);
            for (int i = 0; i < 5; ++i) {
                auto section = profile.storage("box" + std::to_string(i));
                section->write("uri", "pop://user" + std::to_string(i) + "@127.0.0.1:1/");
                section->write("period", "0");
            }
            {
                model m(window, GetTickCount);
                std::vector<std::string> cache;
                for (int i = 0; i < ids; ++i)
                    cache.push_back("000" + std::to_string(1000000 + i) + "-uidl." +
                                    std::to_string(i * 7919 % 100003));
                {
                    std::lock_guard<std::mutex> hold(m.mailboxes->lock);
                    m.mailboxes->cache = std::move(cache);
                }
                double const begin = now_ms();
                m.stop(true);
                save_ms = now_ms() - begin;
            }
            double const begin = now_ms();
            {
                model m(window, GetTickCount);
                load_ms = now_ms() - begin;
                if (m.mailboxes->cache.size() != static_cast<std::size_t>(ids))
                    std::printf("  %zu ids read back instead of %d\n", m.mailboxes->cache.size(),
                                ids);
                double const stop = now_ms();
                m.stop(true);
                unchanged_ms = now_ms() - stop;
            }
            setting::use(previous);
        }
        std::printf("  %5d ids: save %8.1f ms, load %8.1f ms, stop with it unchanged %8.1f ms\n",
                    ids, save_ms, load_ms, unchanged_ms);
        std::fflush(stdout);
    }
    DeleteFileA(file.c_str());
}
} // namespace

int main()
{
    // These need no server.
    cache_figures();
    auto const users = test_dovecot::users();
    if (!server.running() || users.size() < 12) {
        std::fprintf(stderr, "bench_figures: needs NURVO_ENGINE_DOVECOT and twelve users in "
                             "NURVO_ENGINE_USERS (ten mailboxes, the large one, the idle one)\n");
        return 2;
    }
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
    setting::use(&settings);
    memory_figures(std::vector<std::string>(users.begin(), users.begin() + 10));
    first_fetch_figures(users[10]);
    idle_figures(users[11]);
    rest_figures();
    setting::use(nullptr);
    WSACleanup();
    return 0;
}
