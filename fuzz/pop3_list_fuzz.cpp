// Server bytes from anywhere: the POP3 multi-line readers and a whole fetch end at the
// stream's end without crashing, and listed keys never hold a space.
#include "mailbox/protocol/pop3.h"
#include "mailbox/protocol/test_scripted_stream.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
struct box : mailbox {
    void progress(bool) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    std::string const bytes(reinterpret_cast<char const*>(data) + 1, size - 1);
    auto server = std::make_shared<scripted_stream::script>();
    server->say(bytes);
    pop3 b;
    b.install(std::make_unique<scripted_stream>(server));
    box m;
    m.cache = {"1", "a"};
    try {
        switch (data[0] % 3) {
        case 0:
            for (;;)
                for (auto const& [key, value] : b.list(data[0] & 4))
                    if (key.find(' ') != std::string::npos) std::abort();
        case 1:
            for (;;) b.header();
        default:
            for (;;) b.fetch(m, {"pop", "u", "h", "", "", data[0] & 4 ? "recent" : ""});
        }
    } catch (mailbox::error const&) {
    }
    return 0;
}
