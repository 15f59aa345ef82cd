/*
 * Checks how classify turns the failure text of a fetch into a string resource id and a detail
 * text. A single table drives the test: each row holds a raw message with the id and detail
 * expected for it. An id of 0 marks a message without a text of its own, whose detail is then the
 * message itself.
 */
#include "window/notify/failurereason.h"

#include <gtest/gtest.h>

#include "resources/resource.h"

// The messages the transport and the back-ends end a fetch with, as users meet them.
TEST(failurereason, messages_map_to_reasons)
{
    // In a login refusal the detail is what follows NO, BAD or -ERR and a complete bracketed code.
    // If nothing follows, the id is IDS_REASON_REFUSED instead of IDS_REASON_REFUSED_BY. An
    // unclosed bracket is kept as text.
    struct row {
        const char* failure;
        unsigned id;
        // Control characters become one space each, so "\r\n" leaves two spaces.
        const char* detail;
    } const rows[] = {
        {"login refused: NO [AUTHENTICATIONFAILED] Authentication failed.", IDS_REASON_REFUSED_BY,
         "Authentication failed."},
        {"login refused: -ERR [AUTH] Authentication failed.", IDS_REASON_REFUSED_BY,
         "Authentication failed."},
        {"login refused: NO Application-specific password required\tsee help",
         IDS_REASON_REFUSED_BY, "Application-specific password required see help"},
        {"login refused: BAD [CLIENTBUG] x", IDS_REASON_REFUSED_BY, "x"},
        {"login refused: -ERR", IDS_REASON_REFUSED, ""},
        {"login refused: NO [AUTHENTICATIONFAILED]", IDS_REASON_REFUSED, ""},
        {"login refused: NO [unclosed code", IDS_REASON_REFUSED_BY, "[unclosed code"},
        {"invalid host", IDS_REASON_CERTIFICATE, ""},
        {"invalid scheme", IDS_REASON_SCHEME, ""},
        {"winsock error #11001", IDS_REASON_UNREACHABLE, ""},
        {"winsock error #11004", IDS_REASON_UNREACHABLE, ""},
        {"winsock error #10061", IDS_REASON_UNREACHABLE, ""},
        {"winsock error #10060", IDS_REASON_UNREACHABLE, ""},
        {"winsock error #10065", IDS_REASON_UNREACHABLE, ""},
        {"Timed out", IDS_REASON_NO_ANSWER, ""},
        {"silent", IDS_REASON_NO_ANSWER, ""},
        {"connection closed by server", IDS_REASON_CLOSED, ""},
        {"bye", IDS_REASON_CLOSED, ""},
        {"winsock error #10054", IDS_REASON_CLOSED, ""},
        // Everything else is shown as it came.
        {"winsock error #10047", 0, "winsock error #10047"},
        {"winsock error #10061x", 0, "winsock error #10061x"},
        {"winsock error #", 0, "winsock error #"},
        {"SSPI error #0x80090308", 0, "SSPI error #0x80090308"},
        {"NO [NONEXISTENT] Mailbox doesn't exist: Drafts", 0,
         "NO [NONEXISTENT] Mailbox doesn't exist: Drafts"},
        {"-ERR [SYS/TEMP] too many\r\nconnections", 0, "-ERR [SYS/TEMP] too many  connections"},
        {"server not IMAP4 compliant", 0, "server not IMAP4 compliant"},
        {"Invalid Host", 0, "Invalid Host"},
        {"", 0, ""},
    };
    // Matching is exact: a trailing x after #10061 or capitals in "Invalid Host" lead to id 0.
    for (const row& r : rows) {
        failurereason reason = classify(r.failure);
        EXPECT_EQ(reason.id, r.id) << r.failure;
        EXPECT_EQ(reason.detail, r.detail) << r.failure;
    }
}
