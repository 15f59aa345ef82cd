// A whole IMAP4 dialogue against server bytes from anywhere: greeting, capabilities,
// STARTTLS, LOGIN, EXAMINE, UID SEARCH, the header fetches, IDLE rounds and LOGOUT. No
// server byte may reach a command line, and the heap held stays bounded however long the
// server talks.
//
// Settings bits above the tail bits: 3-4 the IDLE rounds, 5 a list of known messages
// before the fetch.
#include "fuzz/dialogue.h"
#include "mailbox/protocol/imap4.h"
#include "mailbox/protocol/test_imap4_peer.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dialogue::server server(data, size);
    dialogue::meter meter;
    {
        imap4 b;
        imap4_test_peer::counter(b) = 0;
        b.install(server.connect());
        scripted::box m;
        if (server.settings & 0x20) {
            m.mails.resize(2);
            m.mails[0].uid = "1";
            m.mails[1].uid = "3";
        }
        uri::parts const uri{"imap", "joe", "mail.example", "143", "", ""};
        dialogue::play([&] {
            bool const idle = b.login(uri, "pw");
            b.fetch(m, uri);
            for (int round = 0; idle && round < (server.settings >> 3 & 3); ++round) b.idle(m);
            b.logout();
        });
    }
    server.check_written();
    return 0;
}
