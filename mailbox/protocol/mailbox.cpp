#include "mailbox/protocol/mailbox.h"

#include "mailbox/protocol/backend.h"
#include "mailbox/protocol/failure.h"
#include "mailbox/protocol/imap4.h"
#include "mailbox/protocol/pop3.h"
#include "mailbox/protocol/scheme.h"

#include <memory>
#include <string>

namespace {
std::unique_ptr<mailbox::backend> create(scheme::protocol speaks)
{
    if (speaks == scheme::protocol::pop3) return std::make_unique<pop3>();
    return std::make_unique<imap4>();
}
} // namespace

void mailbox::fetch(bool idle)
{
    // A connection the server closed for an expired token is opened again at once, but
    // only after a login: a token that is stale as soon as it comes must not loop.
    for (bool retry = true;;) {
        bool logged_in = false;
        try {
            session(idle, logged_in);
            return;
        } catch (...) {
            bool const for_token =
                bearer_stale && failure::caught().what == failure::kind::closed && bearer_stale();
            if (!for_token || !(retry || logged_in)) throw;
            retry = false;
        }
    }
}

void mailbox::session(bool idle, bool& logged_in)
{
    recent = -1;
    scheme const* const s = scheme::find(uri.scheme);
    if (!s) throw error(failure::kind::scheme, "invalid scheme");
    winsock::stream::connector const connect = s->connector();
    if (!connect) throw error(failure::kind::other, "not connected");
    uri::parts parts = uri;
    std::string secret = password;
    if (parts.port.empty()) parts.port = std::to_string(s->port);
    if (parts.user.empty()) {
        parts.user = "ANONYMOUS";
        if (secret.empty()) secret = "nurvo@";
    }
    std::unique_ptr<backend> b = create(s->speaks);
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
    connect(*b, parts.host, parts.port, family, verify);
    progress(false);
    b->require_tls = tls;
    b->bearer = bearer;
    bool const can_idle = b->login(parts, secret);
    logged_in = true;
    b->follows = can_idle && idle ? backend::follow::idle : backend::follow::logout;
    // Only an in-band upgrade is remembered; the "+ssl" schemes are TLS from the start.
    if (!s->tls && b->stream()->tls()) tls = true;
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
