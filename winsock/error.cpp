#include "winsock/winsock.h"

namespace {
winsock::error::cause cause_of(int code)
{
    using c = winsock::error::cause;
    switch (code) {
    case 11001: // host not found
    case 11002: // name server not answering
    case 11003: // name lookup failed for good
    case 11004: // name without an address
    case 10049: // address not available
    case 10050: // network down
    case 10051: // network unreachable
    case 10060: // connect timed out
    case 10061: // connection refused
    case 10065: // host unreachable
        return c::unreachable;
    case 10053: // connection aborted
    case 10054: // connection reset by the peer
        return c::closed;
    default:
        return c::other;
    }
}
} // namespace

winsock::error::error(int code)
    : error("winsock error #" + std::to_string(code), code, cause_of(code))
{
}

// 10060 is WSAETIMEDOUT, the code behind every expired time-out. From a read it means the
// server said nothing, not that it could not be reached.
winsock::timedout::timedout() : error("Timed out", 10060, cause::no_answer) {}

winsock::untrusted::untrusted() : error("invalid host", 0, cause::certificate) {}
