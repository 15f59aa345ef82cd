// Server bytes from anywhere, cut into reads of fuzzer-chosen sizes: the response reader
// joins lines and literals, splits them, and runs command exchanges without crashing or
// waiting for bytes that will never come.
#include "mailbox/protocol/imap4.h"
#include "mailbox/protocol/test_imap4_peer.h"
#include "mailbox/protocol/test_scripted_stream.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    unsigned const cut = data[0] % 64 + 1;
    bool const exchange = data[1] & 1;
    std::string const bytes(reinterpret_cast<char const*>(data) + 2, size - 2);
    auto server = std::make_shared<scripted_stream::script>();
    for (std::size_t at = 0; at < bytes.size(); at += cut) server->say(bytes.substr(at, cut));
    imap4 b;
    imap4_test_peer::counter(b) = 0;
    b.install(std::make_unique<scripted_stream>(server));
    try {
        for (;;) {
            if (exchange)
                imap4_test_peer::execute(b, "CAPABILITY", "CAPABILITY");
            else
                imap4_test_peer::parse(b, data[1] & 2);
        }
    } catch (mailbox::error const&) {
    }
    return 0;
}
