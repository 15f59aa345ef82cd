// The time of a first and a second check of one mailbox, for scripts/figures, which runs it
// through scripts/delay-relay and reads the round trips from the relay's report. Prints one
// line per check and judges nothing.
//
//   bench_roundtrips SCHEME PORT USER PASSWORD
#include "mailbox/protocol/backend.h"

#include <winsock2.h>

#include <chrono>
#include <cstdio>
#include <exception>

namespace {
struct box : mailbox {
    void progress(bool) override {}
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fputs("usage: bench_roundtrips SCHEME PORT USER PASSWORD\n", stderr);
        return 2;
    }
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
    box m;
    m.uri = {argv[1], argv[3], "127.0.0.1", argv[2], "", ""};
    m.password = argv[4];
    m.verify = 0;
    int status = 0;
    for (char const* check : {"first", "second"}) {
        auto const start = std::chrono::steady_clock::now();
        try {
            m.fetch(false);
        } catch (std::exception const& e) {
            std::fprintf(stderr, "%s check failed: %s\n", check, e.what());
            status = 1;
        }
        std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
        std::printf("check=%s mails=%zu recent=%d seconds=%.2f\n", check, m.mails.size(),
                    m.recent.load(), took.count());
    }
    WSACleanup();
    return status;
}
