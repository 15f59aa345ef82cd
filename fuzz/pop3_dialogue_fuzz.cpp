// A whole POP3 dialogue against server bytes from anywhere: greeting, CAPA, STLS, USER and
// PASS, UIDL, TOP for the ids not cached and QUIT. No server byte may reach a command line,
// and the heap held stays bounded however long the server talks.
//
// Settings bits above the tail bits: 3 recent-only mode, 4 cached ids, 5 a list of known
// messages before the fetch.
#include "fuzz/dialogue.h"
#include "mailbox/protocol/pop3.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dialogue::server server(data, size);
    dialogue::meter meter;
    {
        pop3 b;
        b.install(server.connect());
        scripted::box m;
        if (server.settings & 0x10) m.cache = {"a1", "c3"};
        if (server.settings & 0x20) {
            m.mails.resize(1);
            m.mails[0].uid = "b2";
        }
        uri::parts const uri{"pop", "joe", "mail.example",
                             "110", "",    server.settings & 8 ? "recent" : ""};
        dialogue::play([&] {
            b.login(uri, "pw");
            b.fetch(m, uri);
            b.logout();
        });
    }
    server.check_written();
    return 0;
}
