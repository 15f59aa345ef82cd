/*
 * Turns the exception being handled into a failure value, taking the kind from the exception's
 * type or, for a winsock::error, from its cause.
 */
#include "mailbox/protocol/failure.h"

#include "mailbox/oauth/token_endpoint.h"
#include "mailbox/oauth/tokens.h"
#include "mailbox/protocol/backend.h"
#include "winsock/winsock.h"

#include <exception>

namespace {
failure::kind kind_of(winsock::error::cause cause)
{
    using c = winsock::error::cause;
    using k = failure::kind;
    switch (cause) {
    case c::unreachable:
        return k::unreachable;
    case c::no_answer:
        return k::no_answer;
    case c::closed:
        return k::closed;
    case c::certificate:
        return k::certificate;
    case c::handshake:
        return k::handshake;
    case c::other:
        break;
    }
    // Also reached by a cause that matches no case, since the switch has no default.
    return k::other;
}
} // namespace

failure failure::caught()
{
    try {
        // With no exception being handled, this rethrow calls std::terminate.
        throw;
    } catch (mailbox::error const& e) {
        return {e.kind(), e.what()};
    } catch (oauth::expired const& e) {
        return {kind::expired, e.what()};
    } catch (oauth::bad_answer const& e) {
        return {kind::protocol, e.what()};
    } catch (winsock::error const& e) {
        return {kind_of(e.why()), e.what()};
    } catch (std::exception const& e) {
        return {kind::other, e.what()};
    } catch (...) {
        // The thrown object has no known message, so the member defaults stand: kind::other and an
        // empty detail.
        return {};
    }
}
