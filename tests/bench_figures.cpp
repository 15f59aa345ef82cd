// Figures of the fetch engine against the Dovecot of scripts/figures: what the process costs
// with ten mailboxes over many passes, how soon pushed mail is reported compared with the
// server's own push, what a first fetch of a large mailbox says to the server, how long a
// POP3 cache takes to go into the settings file and back, and what the main window costs the
// processor in both modes, with and without unseen mail, beside a plain program and with the
// X server's share. Prints the figures and judges none of them.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <psapi.h>
#include <wtsapi32.h>

#include "mailbox/engine/model.h"
#include "mailbox/engine/test_recorder.h"
#include "mailbox/protocol/pop3.h"
#include "mailbox/protocol/test_dovecot.h"
#include "setting/profile.h"
#include "setting/repository.h"
#include "setting/test_memory.h"
#include "window/framework/test_window_peer.h"
#include "window/notify/createmainwindow.h"
#include "winsock/mailstream.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {
// Shared by all the figures that need mail. Being a global, it outlives every model, relay and raw
// client made further down.
test_dovecot server;
// Main installs this repository once the cache figures are done. Each figure function erases the
// sections it wrote, so that its mailboxes are not there for the next one.
setting::memory settings;

// Only the difference of two results means anything, because the counter's zero point is
// unspecified. At 10,000,000 ticks a second, 25,000 ticks come out as 2.5 ms.
double now_ms()
{
    // The frequency is fixed while the system runs, so it is asked for once. The initialization of
    // a local static is thread-safe, which matters because the reader thread in idle_figures calls
    // this beside the main thread.
    static LARGE_INTEGER const frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Writes the section of one mailbox. Every caller does this before it constructs its model.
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

// Pumps until no mailbox is busy. False means that the wait gave up first, which callers report as
// a fetch that did not end; an empty list counts as settled at once.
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
    // Each query describes one region and the next starts where that one ends: base 0x10000 with
    // size 0x2000 leads to 0x12000. The walk ends when VirtualQuery returns 0 beyond the last
    // address it can describe.
    for (char const* at = nullptr; VirtualQuery(at, &region, sizeof region);
         at = static_cast<char const*>(region.BaseAddress) + region.RegionSize)
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    return total;
}

// Takes a snapshot of the handles of all processes and counts those that carry this process's id.
// The answer is -1 when the system function is absent or refuses, so it cannot be mistaken for a
// real count.
int handles_in_system_table()
{
    // Order and types mirror the records the system writes, since the buffer is read through this
    // struct without conversion. A changed field would shift every later one.
    struct entry {
        ULONG process;
        BYTE type, flags;
        USHORT handle;
        PVOID object;
        ACCESS_MASK access;
    };
    // The array is declared with one element but stands for `count` of them, which lie one after
    // another in the buffer.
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
    // The table's size is not known beforehand and can grow between two calls, so the buffer
    // doubles until it fits. From 64 KB, twelve doublings reach the limit of 256 MB; if even that
    // is too small, the mismatch status remains and the test below returns -1.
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

// Prints only what the system really measured: Wine leaves PrivateUsage at 0 and answers 0
// handles for the process.
void print_process(char const* when)
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(),
                            reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    int const listed = handles_in_system_table();
    char part[96];
    std::string line;
    if (counters.PrivateUsage) {
        std::snprintf(part, sizeof part, "PrivateUsage %.1f KB, ",
                      static_cast<double>(counters.PrivateUsage) / 1024.0);
        line += part;
    }
    std::snprintf(part, sizeof part, "committed private %.1f KB, %d threads",
                  static_cast<double>(committed_private()) / 1024.0, threads_of_this_process());
    line += part;
    if (handles) line += ", " + std::to_string(handles) + " handles";
    if (listed >= 0) line += ", " + std::to_string(listed) + " handles in the system table";
    std::printf("  %-17s %s\n", when, line.c_str());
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

// The bytes of the process's heaps that are handed out, walked block by block: a leak or a
// list that keeps growing shows here, where the heap's own growth (committed but free) does not.
std::size_t heap_in_use()
{
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (count > heaps.size()) {
        heaps.resize(count);
        count = GetProcessHeaps(count, heaps.data());
    }
    std::size_t total = 0;
    for (DWORD i = 0; i < count && i < heaps.size(); ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

// The same ten mailboxes with the same unseen messages, fetched again and again: nothing
// changes, so nothing should grow. NURVO_STEADY_PASSES (default 300) passes after 20 to warm
// up; working set, committed private pages and heap in use, and the growth per pass. Then
// 100 passes with a message delivered before each, beside what the unseen lists hold.
void steady_figures(std::vector<std::string> const& users)
{
    char const* value = std::getenv("NURVO_STEADY_PASSES");
    int const passes = std::max(value ? std::atoi(value) : 300, 10);
    std::printf(
        "Engine with %zu mailboxes and the same unseen messages, %d fetch passes after 20:\n",
        users.size(), passes);
    for (std::size_t i = 0; i < users.size(); ++i)
        configure("box" + std::to_string(i),
                  i % 2 ? pop(users[i]) : imap(users[i], server.imap_port()), "15,0",
                  server.password(users[i]));
    struct sample {
        double working, committed, heap;
    };
    auto const take = [] {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
        return sample{static_cast<double>(counters.WorkingSetSize) / 1024.0,
                      static_cast<double>(committed_private()) / 1024.0,
                      static_cast<double>(heap_in_use()) / 1024.0};
    };
    auto const print = [](char const* when, int pass, sample const& s) {
        std::printf("  %-6s %5d: working set %8.1f KB, committed private %8.1f KB, heap in use "
                    "%8.1f KB\n",
                    when, pass, s.working, s.committed, s.heap);
        std::fflush(stdout);
    };
    recorder window;
    {
        model m(window, GetTickCount);
        sample first{};
        for (int pass = 1; pass <= passes + 20; ++pass) {
            window.fetch(m, true);
            if (!settle(m)) {
                std::printf("  pass %d did not end\n", pass);
                break;
            }
            // The recorder's own log would grow by a line per pass.
            window.log.clear();
            if (pass == 20) print("pass", pass, first = take());
            if (pass > 20 && (pass - 20) % std::max(passes / 4, 1) == 0) {
                sample const now = take();
                print("pass", pass, now);
                if (pass == passes + 20)
                    std::printf("  per pass: working set %+.3f KB, committed %+.3f KB, heap in "
                                "use %+.3f KB\n",
                                (now.working - first.working) / passes,
                                (now.committed - first.committed) / passes,
                                (now.heap - first.heap) / passes);
            }
        }
        // What the lists of unseen messages and the POP3 caches hold, strings and all.
        auto const held = [&] {
            std::size_t bytes = 0;
            for (mailbox* box = m.mailboxes; box; box = box->next) {
                std::lock_guard<std::mutex> hold(box->lock);
                bytes += box->mails.capacity() * sizeof(mail) +
                         box->cache.capacity() * sizeof(std::string);
                for (auto const& mail : box->mails)
                    for (auto const* text : {&mail.uid, &mail.subject, &mail.sender})
                        if (text->capacity() > 15) bytes += text->capacity() + 1;
                for (auto const& id : box->cache)
                    if (id.capacity() > 15) bytes += id.capacity() + 1;
            }
            return static_cast<double>(bytes) / 1024.0;
        };
        int const delivered = 100;
        sample const before = take();
        double const held_before = held();
        for (int pass = 1; pass <= delivered; ++pass) {
            server.deliver(users[pass % users.size()], "steady " + std::to_string(pass));
            window.fetch(m, true);
            if (!settle(m)) {
                std::printf("  delivering pass %d did not end\n", pass);
                break;
            }
            window.log.clear();
        }
        sample const after = take();
        std::printf("  per delivered message: heap in use %+.3f KB, of which the unseen lists and "
                    "caches hold %+.3f KB; committed %+.3f KB\n",
                    (after.heap - before.heap) / delivered, (held() - held_before) / delivered,
                    (after.committed - before.committed) / delivered);
    }
    for (std::size_t i = 0; i < users.size(); ++i) settings.erase("box" + std::to_string(i));
    std::fflush(stdout);
}

// The share of the system beside the engine's: TLS connections alone (handshake, greeting,
// closing alert), made and dropped again and again, heap in use per connection.
void tls_figures()
{
    int const connections = 1000;
    auto const once = [] {
        try {
            pop3 b;
            connect_tls(b, "127.0.0.1", server.pop3s_port(), 0, 0);
            b.logout();
        } catch (std::exception const&) {
            return false;
        }
        return true;
    };
    auto const working_set = [] {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
        return static_cast<double>(counters.WorkingSetSize);
    };
    for (int i = 0; i < 20; ++i) once();
    double const heap = static_cast<double>(heap_in_use()), working = working_set();
    int made = 0;
    for (int i = 0; i < connections; ++i) made += once();
    std::printf("TLS connections to the POP3S port alone, %d of %d made, per connection: heap in "
                "use %+.3f KB, working set %+.3f KB\n",
                made, connections,
                (static_cast<double>(heap_in_use()) - heap) / 1024.0 / connections,
                (working_set() - working) / 1024.0 / connections);
    std::fflush(stdout);
}

// A loopback relay for one connection that counts the round trips of the client: each time
// the client speaks after the server has answered (or first of all) starts one.
class counting_relay {
public:
    // Winsock must be started already. The socket is listening before the constructor returns, so
    // a client may connect at once and waits in the backlog until the thread accepts it.
    explicit counting_relay(std::string const& target) : _target(std::stoi(target))
    {
        _listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = loopback(0);
        int size = sizeof address;
        bind(_listener, reinterpret_cast<sockaddr*>(&address), size);
        listen(_listener, 1);
        // Binding to port 0 let the system pick a free port; this reads back which one, for port()
        // to hand out.
        getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &size);
        _port = ntohs(address.sin_port);
        // Started last, because serve() uses the listener and the target from its first moment.
        _thread = std::thread([this] { serve(); });
    }
    counting_relay(counting_relay const&) = delete;
    counting_relay& operator=(counting_relay const&) = delete;
    // The order matters: the thread works with the listener until it has ended, so the socket is
    // closed only after the join. The thread looks at the flag at least every 50 ms while no data
    // flows.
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
            // select() overwrites the set with the sockets that are ready, so it is built anew for
            // every call.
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
        // False at the start, so the first bytes from the client open a trip whether or not the
        // server has greeted. Greeting, command, answer, then a command in two chunks and its
        // answer make 2 trips: the second chunk follows the client's own and adds none.
        bool client_spoke_last = false;
        char buffer[16384];
        while (open && !_stopping) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(client, &set);
            FD_SET(upstream, &set);
            timeval wait{0, 50000};
            if (select(0, &set, nullptr, nullptr, &wait) <= 0) continue;
            // When both sides are ready, the client's bytes are passed on and counted first.
            for (bool from_client : {true, false}) {
                SOCKET from = from_client ? client : upstream, to = from_client ? upstream : client;
                if (!open || !FD_ISSET(from, &set)) continue;
                int n = recv(from, buffer, sizeof buffer, 0);
                // Zero from recv() is an orderly close and a negative number an error. Either one,
                // or a send that did not take everything, ends the relay for both directions.
                if (n <= 0 || send(to, buffer, n, 0) != n) {
                    open = false;
                    break;
                }
                if (from_client) {
                    if (!client_spoke_last) ++_round_trips;
                    // The command still travels in clear text, after its tag and a space. Once TLS
                    // has begun the content is unreadable here, but turns and sizes can still be
                    // counted.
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
    // This flag and the counters are atomic because one thread writes them while another may read
    // them.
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
    // Z: is the drive under which Wine shows the Unix root, so the server's own path can be used
    // with the Windows calls.
    std::string path = "Z:" + std::string(dir ? dir : "") + "/home/" + user + "/dovecot.rawlog/";
    std::replace(path.begin(), path.end(), '/', '\\');
    int count = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "*.in").c_str(), &found);
    // No log at all gives -1, which stands apart from a log without commands, 0.
    if (search == INVALID_HANDLE_VALUE) return -1;
    do {
        std::ifstream in(path + found.cFileName, std::ios::binary);
        // In "a1 NOOP" the space is at index 2 with text after it, so the line counts. A line
        // without a space, with one at the very start, or with nothing behind it does not.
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
    // Connects, awaits the greeting, logs in and selects INBOX, one step after another. The first
    // step that fails skips the rest and leaves ok() false.
    explicit raw_idler(std::string const& user)
    {
        _socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // A server that never answers ends the run instead of holding it.
        DWORD const timeout = patience;
        // Winsock takes this timeout as a DWORD in milliseconds. When it runs out, recv() fails
        // and until() returns false.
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
    // A failure sticks: once _ok is false, later calls send nothing. The "+" is the server's word
    // that it is idling, so mail delivered afterwards can be pushed.
    bool idle() { return _ok = _ok && say("c IDLE") && until("+"); }
    // Waits for the EXISTS; returns its time.
    double exists()
    {
        // The message count stands before the word, as in "* 3 EXISTS", so the text is looked for
        // anywhere in the line. A time is returned after a failure too, which is why the caller
        // checks ok() before using it.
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
        // Lines already received are examined before more is read. Those up to and including the
        // match are dropped and the rest stays for the next call: from "* 3 EXISTS" and "* 1
        // RECENT", a search for " EXISTS" leaves the second.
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
    // The unsigned subtraction stays right when the tick count wraps to 0. The condition also
    // keeps `ms - spent` in the wait from dropping below zero.
    for (DWORD spent = 0; spent < ms; spent = GetTickCount() - start) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - spent, QS_ALLINPUT);
        MSG msg;
        // The queue is emptied before waiting again, because the wait wakes only for input that
        // has arrived since the queue was last looked at.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// The kernel's clock ticks per second, from scripts/figures: the X server's times count in
// them, and the process times under Wine step by one.
double clock_ticks()
{
    char const* hertz = std::getenv("NURVO_CLOCK_TICKS");
    double const ticks = hertz ? std::atof(hertz) : 0;
    return ticks > 0 ? ticks : 100;
}

// The CPU time of the X server, from the /proc of the Unix side (through drive Z:): its pid
// comes from scripts/figures. -1 when not known.
double xserver_seconds()
{
    char const* pid = std::getenv("NURVO_XSERVER_PID");
    if (!pid || !*pid) return -1;
    std::ifstream in(std::string("Z:\\proc\\") + pid + "\\stat");
    std::string const stat((std::istreambuf_iterator<char>(in)), {});
    // The command name in parentheses may hold spaces; utime and stime are the 12th and
    // 13th fields after it.
    auto const name_end = stat.rfind(')');
    if (name_end == std::string::npos) return -1;
    std::istringstream fields(stat.substr(name_end + 1));
    std::string field;
    for (int i = 0; i < 11; ++i) fields >> field;
    double user = -1, system = -1;
    fields >> user >> system;
    if (!fields) return -1;
    return (user + system) / clock_ticks();
}

// tests/test_plain_window.exe, beside this executable, running for the object's life.
class plain_program {
public:
    plain_program()
    {
        wchar_t path[MAX_PATH];
        DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring exe(path, length);
        exe = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"test_plain_window.exe";
        STARTUPINFOW start{};
        start.cb = sizeof start;
        if (!CreateProcessW(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &start, &_process))
            return;
        pump_until([&] {
            EnumWindows(&plain_program::found, reinterpret_cast<LPARAM>(this));
            return _window != nullptr || WaitForSingleObject(_process.hProcess, 0) == 0;
        });
    }
    plain_program(plain_program const&) = delete;
    plain_program& operator=(plain_program const&) = delete;
    ~plain_program()
    {
        if (!_process.hProcess) return;
        if (_window) PostMessageW(_window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(_process.hProcess, patience) != WAIT_OBJECT_0)
            TerminateProcess(_process.hProcess, 1);
        CloseHandle(_process.hThread);
        CloseHandle(_process.hProcess);
    }

    bool running() const { return _window != nullptr; }
    // Its CPU time in seconds as it reports it, -1 when it does not answer.
    double cpu_seconds() const
    {
        DWORD_PTR ticks = 0;
        if (!_window ||
            !SendMessageTimeoutW(_window, WM_APP, 0, 0, SMTO_ABORTIFHUNG, patience, &ticks))
            return -1;
        return static_cast<double>(static_cast<LRESULT>(ticks)) / 1e7;
    }

private:
    static BOOL CALLBACK found(HWND hwnd, LPARAM self)
    {
        auto& program = *reinterpret_cast<plain_program*>(self);
        DWORD process = 0;
        GetWindowThreadProcessId(hwnd, &process);
        wchar_t type[32];
        if (process != program._process.dwProcessId || !GetClassNameW(hwnd, type, 32) ||
            std::wstring_view(type) != L"test_plain_window")
            return TRUE;
        program._window = hwnd;
        return FALSE;
    }

    PROCESS_INFORMATION _process{};
    HWND _window = nullptr;
};

// CPU (user and kernel) of this process, the plain program and the X server over `seconds`
// of this thread's messages, each as a share of one core.
void print_cpu(char const* what, plain_program const& plain, int seconds)
{
    double const self = cpu_seconds(), beside = plain.cpu_seconds(), x = xserver_seconds();
    run_messages(static_cast<DWORD>(seconds) * 1000);
    auto const share = [&](double before, double after) {
        char text[32];
        if (before < 0 || after < 0)
            std::snprintf(text, sizeof text, "%8s", "unknown");
        else
            std::snprintf(text, sizeof text, "%6.3f %%", (after - before) * 100.0 / seconds);
        return std::string(text);
    };
    std::printf("  %-26s this process %s, plain program %s, X server %s\n", what,
                share(self, cpu_seconds()).c_str(), share(beside, plain.cpu_seconds()).c_str(),
                share(x, xserver_seconds()).c_str());
    std::fflush(stdout);
}

// The main window in both modes, with no unseen mail and with unseen mail (its animation),
// beside a program that only has a window and a tray icon; the X server serves both.
void rest_figures()
{
    char const* value = std::getenv("NURVO_REST_SECONDS");
    int const seconds = std::max(value ? std::atoi(value) : 60, 1);
    std::printf("CPU as a share of one core, each measured over %d s (in steps of a clock tick, "
                "%.3f %%):\n",
                seconds, 100.0 / clock_ticks() / seconds);
    plain_program plain;
    if (!plain.running()) std::printf("  (test_plain_window.exe did not start)\n");
    print_cpu("no main window:", plain, seconds);
    for (char const* tray : {"0", "1"}) {
        settings.storage("(mascot)")->write("tray", tray);
        auto main = createmainwindow();
        std::string const mode = main->traymode() ? "tray" : "mascot";
        main->showstatus(true, 0, 0);
        // Past the first frames of the resting sequence.
        run_messages(3000);
        print_cpu((mode + ", no unseen mail:").c_str(), plain, seconds);
        main->showstatus(true, 1, 1);
        run_messages(1000);
        print_cpu((mode + ", unseen mail:").c_str(), plain, seconds);
        SendMessageW(main->hwnd(), WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
        std::printf("  %-26s the animation's timer %s\n", (mode + ", session locked:").c_str(),
                    timer_test_peer::armed(*main) ? "runs" : "stands still");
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

// Exit with a settings file that holds one very long value (a mailer command of 5 MB, written
// there by hand: the system's own writes cut a value that long) beside five POP3 mailboxes: the
// engine's start and its stop, with one cache changed and with none.
void large_value_figures()
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string const file =
        std::string(temp) + "nurvo-large-" + std::to_string(GetCurrentProcessId()) + ".ini";
    std::size_t const size = std::size_t(5) << 20;
    {
        std::string text;
        for (int i = 0; i < 5; ++i) {
            text += "[box" + std::to_string(i) + "]\r\nuri=pop://user" + std::to_string(i) +
                    "@127.0.0.1:1/\r\nperiod=0\r\n";
            if (i == 2) text += "mua=mailer.exe " + std::string(size, 'x') + "\r\n";
        }
        text += "[(cache:pop://user0@127.0.0.1:1/)]\r\n1=id-1\r\n2=id-2\r\n";
        std::ofstream(file, std::ios::binary) << text;
    }
    std::printf("Settings file with a 5 MB value beside five POP3 mailboxes:\n");
    double start_ms = 0, changed_ms = 0, unchanged_ms = 0, release_ms = 0;
    {
        auto profile = std::make_unique<setting::_profile>(file);
        setting::repository* const previous = setting::use(profile.get());
        {
            recorder window;
            double const begin = now_ms();
            model m(window, GetTickCount);
            start_ms = now_ms() - begin;
            {
                std::lock_guard<std::mutex> hold(m.mailboxes->lock);
                m.mailboxes->cache.push_back("id-3");
            }
            double const stop = now_ms();
            m.stop(true);
            changed_ms = now_ms() - stop;
            double const again = now_ms();
            m.stop(true);
            unchanged_ms = now_ms() - again;
        }
        setting::use(previous);
        double const begin = now_ms();
        profile.reset();
        release_ms = now_ms() - begin;
    }
    std::printf("  engine start %.1f ms; stop with a cache changed %.1f ms, with none %.1f ms; "
                "file let go %.1f ms\n",
                start_ms, changed_ms, unchanged_ms, release_ms);
    std::fflush(stdout);
    DeleteFileA(file.c_str());
}

} // namespace

int main()
{
    // These need no server.
    cache_figures();
    large_value_figures();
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
    steady_figures(std::vector<std::string>(users.begin(), users.begin() + 10));
    tls_figures();
    first_fetch_figures(users[10]);
    idle_figures(users[11]);
    rest_figures();
    setting::use(nullptr);
    WSACleanup();
    return 0;
}
