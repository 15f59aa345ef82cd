// Response texts from anywhere: every token moves the cursor forward, so a tokenizing loop
// always ends, and an unclosed item is reported as an error rather than read past the end.
#include "mailbox/protocol/backend.h"
#include "mailbox/protocol/imap4.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    for (bool const unwrap : {false, true}) {
        imap4::cursor c(text);
        try {
            while (!c.done()) {
                std::size_t const before = c.position();
                std::string const token = c.next(unwrap);
                if (c.position() <= before || c.position() > text.size()) std::abort();
                if (token.size() > text.size()) std::abort();
                // A list or section opened with unwrap tokenizes again from its inside.
                if (unwrap && !token.empty()) {
                    imap4::cursor inner(token);
                    while (!inner.done()) inner.next(false);
                }
            }
        } catch (mailbox::error const&) {
        }
    }
    return 0;
}
