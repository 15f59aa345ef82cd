#include "window/notify/failurereason.h"

#include <gtest/gtest.h>

#include "resources/resource.h"

// Each kind of failure to its reason; the message matters only after a refused login, where
// it is the server's reply, and where no reason fits, where it is shown as it came.
TEST(failurereason, kinds_map_to_reasons)
{
    using k = failure::kind;
    struct row {
        failure failed;
        unsigned id;
        const char* detail;
    } const rows[] = {
        {{k::refused, "NO [AUTHENTICATIONFAILED] Authentication failed."},
         IDS_REASON_REFUSED_BY,
         "Authentication failed."},
        {{k::refused, "-ERR [AUTH] Authentication failed."},
         IDS_REASON_REFUSED_BY,
         "Authentication failed."},
        {{k::refused, "NO Application-specific password required\tsee help"},
         IDS_REASON_REFUSED_BY,
         "Application-specific password required see help"},
        {{k::refused, "BAD [CLIENTBUG] x"}, IDS_REASON_REFUSED_BY, "x"},
        {{k::refused, "-ERR"}, IDS_REASON_REFUSED, ""},
        {{k::refused, "NO [AUTHENTICATIONFAILED]"}, IDS_REASON_REFUSED, ""},
        {{k::refused, "NO [unclosed code"}, IDS_REASON_REFUSED_BY, "[unclosed code"},
        {{k::refused, ""}, IDS_REASON_REFUSED, ""},
        {{k::certificate, "invalid host"}, IDS_REASON_CERTIFICATE, ""},
        {{k::scheme, "invalid scheme"}, IDS_REASON_SCHEME, ""},
        {{k::unreachable, "winsock error #11001"}, IDS_REASON_UNREACHABLE, ""},
        {{k::no_answer, "Timed out"}, IDS_REASON_NO_ANSWER, ""},
        {{k::no_answer, "silent"}, IDS_REASON_NO_ANSWER, ""},
        {{k::closed, "connection closed by server"}, IDS_REASON_CLOSED, ""},
        {{k::closed, "bye"}, IDS_REASON_CLOSED, ""},
        {{k::handshake, "SSPI error #0x80090308"}, IDS_REASON_HANDSHAKE, ""},
        {{k::no_oauth, "no OAuth mechanism"}, IDS_REASON_NO_OAUTH, ""},
        {{k::expired, "sign-in expired"}, IDS_REASON_EXPIRED, ""},
        {{k::no_client, "no client id"}, IDS_REASON_NO_CLIENT, ""},
        // The reason comes from the kind alone, whatever the message says.
        {{k::other, "invalid host"}, 0, "invalid host"},
        {{k::other, "winsock error #10061"}, 0, "winsock error #10061"},
        {{k::unreachable, "anything"}, IDS_REASON_UNREACHABLE, ""},
        // Everything else is shown as it came, on one line.
        {{k::tls_gone, "the server no longer offers TLS"}, 0, "the server no longer offers TLS"},
        {{k::too_long, "response too long"}, 0, "response too long"},
        {{k::protocol, "server not IMAP4 compliant"}, 0, "server not IMAP4 compliant"},
        {{k::other, "SSPI error #0x80090321"}, 0, "SSPI error #0x80090321"},
        {{k::other, "NO [NONEXISTENT] Mailbox doesn't exist: Drafts"},
         0,
         "NO [NONEXISTENT] Mailbox doesn't exist: Drafts"},
        {{k::other, "-ERR [SYS/TEMP] too many\r\nconnections"},
         0,
         "-ERR [SYS/TEMP] too many  connections"},
        {{}, 0, ""},
    };
    for (const row& r : rows) {
        failurereason reason = classify(r.failed);
        EXPECT_EQ(reason.id, r.id) << r.failed.detail;
        EXPECT_EQ(reason.detail, r.detail) << r.failed.detail;
    }
}
