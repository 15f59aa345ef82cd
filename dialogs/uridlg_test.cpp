/*
 * Drives uridlg through a host that opens it on the IDD_SERVER template and works its controls by
 * id. Each test builds the dialog from a parsed URI, then looks at the controls or, after OK or
 * Cancel, at the parts the dialog holds. Protocol numbers are positions in the list, in the order
 * imap, imap+ssl, pop, pop+ssl. The tests with URI tables open a fresh dialog per row; the arrow
 * test keeps one.
 */
#include <gtest/gtest.h>

#include "dialogs/test_dialoghost.h"
#include "dialogs/uridlg.h"
#include "resources/resource.h"

namespace {
bool enabled(testhost::host& h, int id)
{
    return IsWindowEnabled(h.item(id)) != FALSE;
}
} // namespace

TEST(uridlg, opens_on_the_fields_of_the_uri)
{
    // Checked and enabled are separate columns because the fragment decides the one and the
    // protocol the other: "#other" on pop+ssl leaves the box clear but usable. A URI without a
    // port shows the protocol's default, such as 995 for pop+ssl.
    struct row {
        const char* uri;
        int protocol;
        const char *user, *host, *port, *path;
        bool recent, recent_enabled;
    } rows[] = {
        {"imap://ann@mail.example.com/INBOX", 0, "ann", "mail.example.com", "143", "INBOX", false,
         false},
        {"imap+ssl://ann%40example.com@imap.example.com/", 1, "ann@example.com", "imap.example.com",
         "993", "", false, false},
        {"pop://bob@pop.example.com:1110/#recent", 2, "bob", "pop.example.com", "1110", "", true,
         true},
        {"pop+ssl://pop.example.com/#other", 3, "", "pop.example.com", "995", "", false, true},
        // Schemes outside the table, upper case included, open as IMAP on its port.
        {"imaps://h.example.com/", 0, "", "h.example.com", "143", "", false, false},
        {"IMAP+SSL://h.example.com:4993/", 0, "", "h.example.com", "4993", "", false, false},
        // A fragment counts for IMAP too when the dialog opens; it is dropped on OK.
        {"imap://h.example.com/#recent", 0, "", "h.example.com", "143", "", true, false},
    };
    for (const auto& r : rows) {
        uridlg d(uri::parse(r.uri));
        testhost::host h(d, IDD_SERVER);
        EXPECT_EQ(h.list(IDC_SERVER_PROTOCOL),
                  (std::vector<std::string>{"imap", "imap+ssl", "pop", "pop+ssl"}));
        EXPECT_EQ(h.selection(IDC_SERVER_PROTOCOL), r.protocol) << r.uri;
        EXPECT_EQ(h.text(IDC_SERVER_USER), r.user) << r.uri;
        EXPECT_EQ(h.text(IDC_SERVER_HOST), r.host) << r.uri;
        EXPECT_EQ(h.text(IDC_SERVER_PORT), r.port) << r.uri;
        EXPECT_EQ(h.text(IDC_SERVER_PATH), r.path) << r.uri;
        EXPECT_EQ(h.checked(IDC_SERVER_RECENT), r.recent) << r.uri;
        EXPECT_EQ(enabled(h, IDC_SERVER_RECENT), r.recent_enabled) << r.uri;
    }
}

TEST(uridlg, a_protocol_change_resets_the_port_and_recent_only_follows_pop)
{
    uridlg d(uri::parse("imap://ann@mail.example.com/"));
    testhost::host h(d, IDD_SERVER);
    // A port that is no protocol's default, so the 995 below can only come from the protocol
    // change.
    h.set_text(IDC_SERVER_PORT, "2000");
    h.choose(IDC_SERVER_PROTOCOL, 3);
    EXPECT_EQ(h.text(IDC_SERVER_PORT), "995");
    EXPECT_TRUE(enabled(h, IDC_SERVER_RECENT));

    h.check(IDC_SERVER_RECENT, true);
    h.choose(IDC_SERVER_PROTOCOL, 0);
    EXPECT_EQ(h.text(IDC_SERVER_PORT), "143");
    EXPECT_FALSE(enabled(h, IDC_SERVER_RECENT));
    EXPECT_TRUE(h.checked(IDC_SERVER_RECENT));
    h.choose(IDC_SERVER_PROTOCOL, 2);
    EXPECT_EQ(h.text(IDC_SERVER_PORT), "110");
    EXPECT_TRUE(enabled(h, IDC_SERVER_RECENT));
    EXPECT_TRUE(h.checked(IDC_SERVER_RECENT));

    // The box is still checked here, but imap+ssl does not count recent messages, so OK writes no
    // fragment; port 993 is the default and is left out as well.
    h.choose(IDC_SERVER_PROTOCOL, 1);
    h.click(IDOK);
    EXPECT_EQ(h.result(), 1);
    EXPECT_EQ(uri::compose(d.parts), "imap+ssl://ann@mail.example.com/");
}

TEST(uridlg, ok_composes_the_uri_without_the_default_port)
{
    // 993 is kept for imap, whose default is 143, and dropped for imap+ssl, also when typed as
    // "0993". A checked box gives "#recent" only with the two pop protocols.
    struct row {
        int protocol;
        const char* port;
        bool recent;
        const char* uri;
    } rows[] = {
        {1, "993", false, "imap+ssl://ann%40example.com@mail.example.com/INBOX"},
        {0, "993", false, "imap://ann%40example.com@mail.example.com:993/INBOX"},
        {1, "0993", false, "imap+ssl://ann%40example.com@mail.example.com/INBOX"},
        {0, "", false, "imap://ann%40example.com@mail.example.com/INBOX"},
        {0, "143", true, "imap://ann%40example.com@mail.example.com/INBOX"},
        {2, "110", true, "pop://ann%40example.com@mail.example.com/INBOX#recent"},
        {3, "1995", true, "pop+ssl://ann%40example.com@mail.example.com:1995/INBOX#recent"},
        {3, "995", false, "pop+ssl://ann%40example.com@mail.example.com/INBOX"},
    };
    for (const auto& r : rows) {
        // Every part differs from what the rows expect, so a field that was not taken over on OK
        // would show in the composed URI.
        uridlg d(uri::parse("imaps://old@old.example.com:1/old#old"));
        testhost::host h(d, IDD_SERVER);
        // The protocol comes first, since changing it overwrites the port field.
        h.choose(IDC_SERVER_PROTOCOL, r.protocol);
        h.set_text(IDC_SERVER_USER, "ann@example.com");
        h.set_text(IDC_SERVER_HOST, "mail.example.com");
        h.set_text(IDC_SERVER_PORT, r.port);
        h.set_text(IDC_SERVER_PATH, "INBOX");
        h.check(IDC_SERVER_RECENT, r.recent);
        h.click(IDOK);
        EXPECT_EQ(h.result(), 1);
        EXPECT_EQ(uri::compose(d.parts), r.uri) << r.protocol << " " << r.port;
    }
}

TEST(uridlg, cancel_leaves_the_parts_alone)
{
    uri::parts before = uri::parse("pop://bob@pop.example.com:1110/#recent");
    uridlg d(before);
    testhost::host h(d, IDD_SERVER);
    // These edits stay in the controls; the parts are assigned only when finish gets true.
    h.choose(IDC_SERVER_PROTOCOL, 1);
    h.set_text(IDC_SERVER_HOST, "other.example.com");
    h.click(IDCANCEL);
    EXPECT_EQ(h.result(), 0);
    EXPECT_EQ(d.parts, before);
}

TEST(uridlg, the_port_arrows_reach_every_port)
{
    uridlg d(uri::parse("imap://ann@mail.example.com/"));
    testhost::host h(d, IDD_SERVER);
    int low = -1, high = -1;
    SendMessageW(h.item(IDC_SERVER_PORT_SPIN), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                 reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 65535);
    // The first row crosses 32767, the largest signed 16-bit value, and the next two lie above it.
    // The last two press against the ends, where the number stays put and does not wrap around.
    struct row {
        const char* typed;
        WORD key;
        const char* shown;
    } rows[] = {
        {"32767", VK_UP, "32768"}, {"40000", VK_DOWN, "39999"}, {"65534", VK_UP, "65535"},
        {"65535", VK_UP, "65535"}, {"0", VK_DOWN, "0"},
    };
    for (const auto& r : rows) {
        h.set_text(IDC_SERVER_PORT, r.typed);
        // The arrow keys in the field step the number as the spinner's buttons do.
        SendMessageW(h.item(IDC_SERVER_PORT), WM_KEYDOWN, r.key, 0);
        SendMessageW(h.item(IDC_SERVER_PORT), WM_KEYUP, r.key, 0);
        EXPECT_EQ(h.text(IDC_SERVER_PORT), r.shown) << r.typed;
    }
    // The last row left "0" in the field, so 993 shows that a protocol change still sets the
    // default after stepping.
    h.choose(IDC_SERVER_PROTOCOL, 1);
    EXPECT_EQ(h.text(IDC_SERVER_PORT), "993");
}
