#include "winsock/winsock.h"

#include <gtest/gtest.h>

// The cause each transport exception is thrown with; the messages are what users see where
// no reason fits.
TEST(error, causes_and_messages)
{
    using c = winsock::error::cause;
    struct row {
        int code;
        c cause;
    } const rows[] = {
        {11001, c::unreachable}, {11002, c::unreachable}, {11003, c::unreachable},
        {11004, c::unreachable}, {10049, c::unreachable}, {10050, c::unreachable},
        {10051, c::unreachable}, {10060, c::unreachable}, {10061, c::unreachable},
        {10065, c::unreachable}, {10053, c::closed},      {10054, c::closed},
        {10004, c::other},       {10038, c::other},       {10047, c::other},
        {0, c::other},
    };
    for (auto const& r : rows) {
        winsock::error const e(r.code);
        EXPECT_EQ(e.why(), r.cause) << r.code;
        EXPECT_EQ(e.what(), "winsock error #" + std::to_string(r.code));
        EXPECT_EQ(e.code(), r.code);
    }
    // A read's time-out is the server saying nothing, though its code is a connect's.
    winsock::timedout const quiet;
    EXPECT_EQ(quiet.why(), c::no_answer);
    EXPECT_STREQ(quiet.what(), "Timed out");
    EXPECT_EQ(quiet.code(), 10060);
    winsock::untrusted const certificate;
    EXPECT_EQ(certificate.why(), c::certificate);
    EXPECT_STREQ(certificate.what(), "invalid host");
}
