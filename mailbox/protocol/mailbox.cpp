#include "mailbox/protocol/mailbox.h"

#include "mailbox/protocol/backend.h"
#include "mailbox/protocol/connect.h"
#include "mailbox/protocol/imap4.h"
#include "mailbox/protocol/pop3.h"

#include <algorithm>
#include <memory>
#include <string_view>

namespace {
struct scheme {
    char const* name;
    std::unique_ptr<mailbox::backend> (*create)();
    void (*connect)(mailbox::backend&, std::string const&, std::string const&, int, int);
    char const* port;
};

template <typename T> std::unique_ptr<mailbox::backend> create()
{
    return std::make_unique<T>();
}

scheme const schemes[] = {
    {"imap", create<imap4>, connect_plain, "143"},
    {"imap+ssl", create<imap4>, connect_tls, "993"},
    {"pop", create<pop3>, connect_plain, "110"},
    {"pop+ssl", create<pop3>, connect_tls, "995"},
};
} // namespace

void mailbox::fetch(bool idle)
{
    recent = -1;
    auto const s = std::find_if(std::begin(schemes), std::end(schemes),
                                [&](scheme const& row) { return uri.scheme == row.name; });
    if (s == std::end(schemes)) throw error("invalid scheme");
    uri::parts parts = uri;
    std::string secret = password;
    if (parts.port.empty()) parts.port = s->port;
    if (parts.user.empty()) {
        parts.user = "ANONYMOUS";
        if (secret.empty()) secret = "nurvo@";
    }
    std::unique_ptr<backend> b = s->create();
    // Published before the connect, so that a stop reaches a TLS handshake too. Cleared
    // before the back-end goes, on every way out, so a canceller never reaches a destroyed
    // one.
    struct publish {
        mailbox& box;
        std::unique_ptr<backend>& b;
        publish(mailbox& box, std::unique_ptr<backend>& b) : box(box), b(b)
        {
            std::lock_guard<std::mutex> hold(box.lock);
            box.current = b.get();
        }
        ~publish()
        {
            {
                std::lock_guard<std::mutex> hold(box.lock);
                box.current = nullptr;
            }
            b.reset();
        }
    } running(*this, b);
    s->connect(*b, parts.host, parts.port, family, verify);
    progress(false);
    b->require_tls = tls;
    bool const can_idle = b->login(parts, secret);
    b->follows = can_idle && idle ? backend::follow::idle : backend::follow::logout;
    // Only an in-band upgrade is remembered; the "+ssl" schemes are TLS from the start.
    if (s->connect == connect_plain && b->stream()->tls()) tls = true;
    recent = b->fetch(*this, parts);
    if (can_idle && idle) {
        for (;;) {
            progress(true);
            try {
                recent = b->idle(*this);
            } catch (...) {
                recent = -1;
                throw;
            }
        }
    }
    b->logout();
}
