// POP3 round trips: a first and a second check of N unseen messages through relays that delay
// each direction (scripts/delay-relay, started by scripts/pop3-figures), once as the server
// offers PIPELINING and once with that word cut from its capabilities, so the same check goes
// one command at a time. Both relays cut STLS, so the dialogue stays in the clear and the
// relay can count the client's write bursts. Prints the figures and judges none of them.
#include <winsock2.h>

#include "mailbox/backend.h"
#include "mailbox/test_dovecot.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {
struct box : mailbox {
    void progress(bool) override {}
};

std::string variable(char const* name)
{
    char const* value = std::getenv(name);
    return value ? value : "";
}

// The last line a relay logged, once there is a new one: it logs a connection when both of
// its directions have ended, a moment after the client closed.
std::string next_line(std::string const& log, std::size_t& seen)
{
    for (int wait = 0; wait < 500; ++wait) {
        std::ifstream in(log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        if (lines.size() > seen) {
            seen = lines.size();
            return lines.back();
        }
        Sleep(10);
    }
    return "(no log)";
}

struct relay {
    char const* mode;
    std::string port, log;
    std::size_t seen = 0;
};
} // namespace

int main()
{
    test_dovecot server;
    if (!server.running()) {
        std::printf("no Dovecot (NURVO_ENGINE_DOVECOT)\n");
        return 1;
    }
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    relay relays[] = {
        {"pipelined", variable("NURVO_RELAY_PIPELINED"),
         test_dovecot::windows_path(variable("NURVO_RELAY_PIPELINED_LOG"))},
        {"one by one", variable("NURVO_RELAY_SINGLE"),
         test_dovecot::windows_path(variable("NURVO_RELAY_SINGLE_LOG"))},
    };
    std::printf("POP3 checks of N unseen messages, %s ms each way (write bursts, seconds):\n",
                variable("NURVO_RELAY_DELAY_MS").c_str());
    std::printf("  %6s  %-10s  %-20s  %-20s\n", "N", "mode", "first check", "second check");
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    auto const seconds = [&] {
        LARGE_INTEGER t;
        QueryPerformanceCounter(&t);
        return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
    };
    for (std::string const& user : test_dovecot::users()) {
        int const n = std::atoi(user.c_str() + user.find_first_of("0123456789"));
        for (int i = 1; i <= n; ++i) server.deliver(user, "message " + std::to_string(i));
        for (relay& r : relays) {
            box m;
            m.uri = {"pop", user, "127.0.0.1", r.port, "", ""};
            m.password = test_dovecot::password(user);
            std::string checks[2];
            for (std::string& check : checks) {
                double const start = seconds();
                std::string outcome;
                try {
                    m.fetch(false);
                    if (m.mails.size() != static_cast<std::size_t>(n))
                        outcome = " (" + std::to_string(m.mails.size()) + " mails)";
                } catch (std::exception const& e) {
                    outcome = std::string(" (") + e.what() + ")";
                }
                double const took = seconds() - start;
                std::string const line = next_line(r.log, r.seen);
                char text[96];
                std::snprintf(text, sizeof text, "%s, %.2f s%s", line.c_str(), took,
                              outcome.c_str());
                check = text;
            }
            std::printf("  %6d  %-10s  %-20s  %-20s\n", n, r.mode, checks[0].c_str(),
                        checks[1].c_str());
        }
    }
    WSACleanup();
    return 0;
}
