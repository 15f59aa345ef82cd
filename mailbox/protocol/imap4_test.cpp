/*
 * Plays an IMAP server from scripted bytes and checks what the client makes of them: tokens,
 * joined literals, parsed responses, the commands it writes and how it groups them into writes.
 * Most tests queue the server's answers first, run one operation through the public calls or
 * through imap4_test_peer, then compare the result, the error text and the bytes written. Tags are
 * counted from 0, so a script can name the tag of an answer before the command exists; adding or
 * dropping a command shifts the tags after it. Tables that need a fresh connection build a new
 * conversation for each row, while a mail list declared outside such a loop carries its state from
 * one session to the next.
 */
#include "mailbox/protocol/imap4.h"
#include "mailbox/protocol/test_imap4_peer.h"
#include "mailbox/protocol/test_scripted_stream.h"

#include "winsock/winsock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
using tokens = std::vector<std::string>;

// Drains the cursor until done(), so a token error part way through leaves as an exception and the
// tokens read before it are lost. An empty text is done at once and gives an empty list, not one
// empty token.
tokens split(std::string const& text, bool unwrap)
{
    imap4::cursor c(text);
    tokens out;
    while (!c.done()) out.push_back(c.next(unwrap));
    return out;
}

using scripted::box;
using scripted::message;

// A back-end over a server of its own (encrypted when `tls`), its tags counted from 0.
template <typename backend = imap4> struct conversation {
    // The script is shared with the stream that the back-end owns, so a test can still add answers
    // and read back what was written after install(). The order of the two members matters: the
    // tests unpack a conversation with auto& [s, i], which binds by declaration order, and a
    // further member would stop those lines from compiling.
    std::shared_ptr<scripted_stream::script> server = std::make_shared<scripted_stream::script>();
    backend b;
    explicit conversation(bool tls = false)
    {
        // The constructor seeds the counter from the clock and the object's address, so without
        // this the first tag would differ from run to run and no scripted answer would match it.
        imap4_test_peer::counter(b) = 0;
        b.install(std::make_unique<scripted_stream>(server, tls));
    }
};

// Tags are predictable from a counter of 0: AAA0, AAA1, ... AAA9, AAB0.
struct imap : ::testing::Test, conversation<> {
    box m;
    // The fifth field is the mailbox path. Left empty it means INBOX, as the EXAMINE tests show.
    uri::parts uri{"imap", "joe", "mail.example", "143", "", ""};
};

// Atoms and list contents come out in upper case, while quoted strings and literal bytes keep
// their case and their backslashes. In "{0} {3}a b" the first token is an empty literal, the space
// behind it is skipped, and the count of 3 takes "a b" with its space. In "{5}Da)e( z" the count
// covers both brackets, so neither opens nor closes a group. Two spaces in a row give an empty
// token between them, because one call consumes one space.
TEST(cursor, tokens)
{
    struct row {
        std::string text;
        bool unwrap;
        tokens expected;
    } const rows[] = {
        {"a\"b \\\"q\\\" c\"d", false, {"A", "b \\\"q\\\" c", "D"}},
        {"* 1 fetch (body[header.fields (subject)] {0}) x",
         false,
         {"*", "1", "FETCH", "(BODY[HEADER.FIELDS (SUBJECT)] {0})", "X"}},
        {"{0} {3}a b", false, {"", "a b"}},
        {"body[header.fields (date)] {5}Da)e( z",
         false,
         {"BODY[HEADER.FIELDS (DATE)]", "Da)e(", "Z"}},
        {"[CAPABILITY imap4rev1 idle] Logged in",
         true,
         {"CAPABILITY IMAP4REV1 IDLE", "LOGGED", "IN"}},
        {"[CAPABILITY imap4rev1 idle] x", false, {"[CAPABILITY IMAP4REV1 IDLE]", "X"}},
        {"(a \"B c\" {3}x)y) z", true, {"A \"B c\" {3}x)y", "Z"}},
        {"uid(1)flags", false, {"UID", "(1)", "FLAGS"}},
        {"imap4rev1 starttls  idle", false, {"IMAP4REV1", "STARTTLS", "", "IDLE"}},
        {"", false, {}},
    };
    for (auto const& r : rows) EXPECT_EQ(split(r.text, r.unwrap), r.expected) << r.text;
}

// Each text leaves a group open. An escaped quote does not close a string, "{x}" has no count,
// "{3" has no closing brace, and "(a {9}b)" claims nine bytes where two are left. next() then
// moves its index to the end of the text and throws on the following turn. The message quotes the
// whole text, even where earlier tokens such as "ok" were read without trouble.
TEST(cursor, unterminated_items_are_invalid_tokens)
{
    for (std::string const text :
         {"\"abc", "ok \"ab\\\"", "(abc", "[x (y]", "{5}ab", "{x}", "{3", "(a {9}b)", "(", "x ["})
        EXPECT_EQ(message([&] { split(text, false); }), "invalid token: " + text);
}

// next() upper-cases atoms, but rest() hands back the remaining characters as they came. parse()
// depends on this to keep the case of subjects and error texts.
TEST(cursor, rest_is_unchanged)
{
    imap4::cursor c("tag ok Mixed Case");
    c.next();
    c.next();
    EXPECT_EQ(c.rest(), "Mixed Case");
}

// A keyword made of digits alone is moved into the text and the next token becomes the keyword: "*
// 12 FETCH (UID 5 ...)" gives FETCH with the text "12 (UID 5 ...)", the number and the rest joined
// by one space. A "+" line returns before the check for an empty keyword, which is why a bare "+"
// is accepted although a bare "*" is not.
TEST_F(imap, parse_splits_tag_keyword_and_text)
{
    struct row {
        std::string line;
        imap4::response expected;
    } const rows[] = {
        {"* 3 EXISTS", {"*", "EXISTS", "3"}},
        {"* 4 expunge", {"*", "EXPUNGE", "4"}},
        {"* 12 FETCH (UID 5 FLAGS (\\Seen))", {"*", "FETCH", "12 (UID 5 FLAGS (\\Seen))"}},
        {"AAA0 OK [READ-ONLY] Examine completed", {"AAA0", "OK", "[READ-ONLY] Examine completed"}},
        {"+ idling", {"+", "", "idling"}},
        {"+", {"+", "", ""}},
        {"* search", {"*", "SEARCH", ""}},
        {"* ok Hi There", {"*", "OK", "Hi There"}},
    };
    // All lines are queued before the first parse, so the table also checks that one parse takes
    // exactly one line and leaves the next for the following call.
    for (auto const& r : rows) server->say(r.line + "\r\n");
    for (auto const& r : rows) {
        imap4::response const got = imap4_test_peer::parse(b, false);
        EXPECT_EQ(got.tag, r.expected.tag) << r.line;
        EXPECT_EQ(got.keyword, r.expected.keyword) << r.line;
        EXPECT_EQ(got.text, r.expected.text) << r.line;
    }
}

// A refused line has already been consumed when the exception leaves, so each call here starts at
// the next line. The two BYE lines differ only in the flag: without accept_bye the first becomes
// the error "bye", with it the second is returned as an ordinary response.
TEST_F(imap, parse_refuses_empty_parts_and_bye)
{
    server->say("\r\n*\r\n* BYE shutting down\r\n* BYE again\r\n");
    EXPECT_EQ(message([&] { imap4_test_peer::parse(b, false); }), "unexpected response: ");
    EXPECT_EQ(message([&] { imap4_test_peer::parse(b, false); }), "unexpected response: *");
    EXPECT_EQ(message([&] { imap4_test_peer::parse(b, false); }), "bye");
    EXPECT_EQ(imap4_test_peer::parse(b, true).keyword, "BYE");
}

// The 12 bytes of the second answer arrive split: "Sub" comes in behind the announcement and is
// taken from the buffer, the other nine come from the next read. The line break after an
// announcement is dropped, but the one inside the literal is kept because it is counted. The text
// after a literal may announce another, as " {2}" does, so the loop goes on until a line ends
// without a count.
TEST_F(imap, receive_joins_literals_as_they_arrive)
{
    server->say("* 1 FETCH (BODY[HEADER.FIELDS (SUBJECT)] {0}\r\n)\r\n")
        .say("* 2 FETCH (BODY[HEADER] {12}\r\nSub")
        .say("ject: x\r\n")
        .say(" {2}\r\nab)\r\n");
    EXPECT_EQ(imap4_test_peer::receive(b), "* 1 FETCH (BODY[HEADER.FIELDS (SUBJECT)] {0})");
    EXPECT_EQ(imap4_test_peer::receive(b), "* 2 FETCH (BODY[HEADER] {12}Subject: x\r\n {2}ab)");
}

// None of these endings is a count in braces, and a "+" line is returned before its ending is
// looked at. The read count matters as much as the text: taking "{1a}" or "+ {5}" for an
// announcement would make the client wait for bytes that the server does not intend to send.
TEST_F(imap, receive_leaves_lines_without_a_literal_alone)
{
    for (std::string const line : {"* OK x}", "* OK {x}", "* OK {1a}", "* OK {}", "+ {5}"}) {
        server->say(line + "\r\n");
        int const before = server->reads;
        EXPECT_EQ(imap4_test_peer::receive(b), line);
        EXPECT_EQ(server->reads, before + 1) << line;
    }
}

TEST_F(imap, literal_brace_inside_literal_bytes_announces_nothing)
{
    // The literal holds "{1" and the line after it is "}": no second literal begins there.
    server->say("* 1 FETCH (X {2}\r\n{1}\r\n)\r\n");
    // After the literal the joined line ends in "{1}", but its brace lies before `from`, the start
    // of the last line read. Without that comparison one more byte would be taken as a literal,
    // and the ")" of the next line would be swallowed.
    EXPECT_EQ(imap4_test_peer::receive(b), "* 1 FETCH (X {2}{1}");
    EXPECT_EQ(imap4_test_peer::receive(b), ")");
}

TEST(imap4, literals_are_bounded_before_anything_is_held)
{
    std::size_t const limit = mailbox::backend::response_limit;
    std::string const head = "* 1 FETCH (X {";
    // A literal that, with its announcement, fills the bound exactly (its count has as many
    // digits as the bound).
    std::size_t const fill = limit - head.size() - std::to_string(limit).size() - 1;
    // The largest 64-bit count still parses as a number and is refused by comparing it with the
    // room left, a subtraction that cannot wrap the way adding it to the line length could. With
    // `fill` bytes the line is exactly as long as the limit and passes; a single ")" behind it
    // makes it one byte too long, which the second check, after the following readline(), catches.
    // The row with 40 announced bytes ends early and must report the closed connection.
    struct row {
        std::string announce;
        std::size_t sent;
        std::string after, error;
    } const rows[] = {
        {"18446744073709551615", 10, "", "response too long"},
        {std::to_string(limit), 0, "", "response too long"},
        {"40", 10, "", "connection closed by server"},
        {std::to_string(fill), fill, "", "(no error)"},
        {std::to_string(fill), fill, ")", "response too long"},
    };
    for (auto const& r : rows) {
        conversation<> run;
        auto& [s, i] = run;
        s->say(head + r.announce + "}\r\n").flood(r.sent).say(r.after + "\r\n");
        EXPECT_EQ(message([&] { imap4_test_peer::receive(i); }), r.error) << r.announce;
        // Nothing was read ahead of the bytes that arrived.
        EXPECT_LE(s->reads, static_cast<int>(r.sent / 1024 + 4)) << r.announce;
    }
}

TEST_F(imap, timeout_inside_a_literal_is_not_silence)
{
    // Two of five bytes have come, so the response is half read, and taking the timeout for a
    // quiet connection would let the caller carry on in the middle of it. The inner handler is
    // needed because EXPECT_THROW also accepts types derived from the one it names; catching
    // mailbox::silent first makes that case fail by name.
    server->say("* 1 FETCH (X {5}\r\nab").timeout();
    EXPECT_THROW(
        try { imap4_test_peer::receive(b); } catch (mailbox::silent const&) { FAIL() << "silent"; },
        winsock::timedout);
}

// The last character is n % 10 and the letters are the low twelve bits of n / 10, four bits each
// from A to P. For 150 the quotient 15 gives P, for 160 it is 16 and carries into the middle
// letter. At 40960 the quotient is 4096, whose low twelve bits are zero, so tags repeat after
// 40,960 commands. The largest counter gives JJJ5, and the increment then wraps to 0.
TEST_F(imap, tags_count_in_letters_and_a_digit_and_wrap)
{
    struct row {
        std::uint32_t counter;
        std::string tag;
    } const rows[] = {{0, "AAA0"},   {9, "AAA9"},    {10, "AAB0"},    {150, "AAP0"},
                      {160, "ABA0"}, {2560, "BAA0"}, {40960, "AAA0"}, {4294967295u, "JJJ5"}};
    for (auto const& r : rows) {
        imap4_test_peer::counter(b) = r.counter;
        EXPECT_EQ(imap4_test_peer::tag(b), r.tag) << r.counter;
        EXPECT_EQ(imap4_test_peer::counter(b), static_cast<std::uint32_t>(r.counter + 1));
    }
}

// The wanted data may come as an untagged response or as a code in brackets, and the last one
// heard wins: the LOGIN hears "first", then "Second", then the code of its own completion. An
// untagged response keeps the server's case, but a code has passed through cursor::next() and
// comes back in upper case. With nothing wanted the result is empty whatever arrives, and LOGOUT
// is the one command for which a BYE is not an error.
TEST_F(imap, execute_collects_wanted_data)
{
    server->say("* CAPABILITY IMAP4rev1 idle\r\nAAA0 OK done\r\n")
        .say("* OK [CAPABILITY first] x\r\n* CAPABILITY Second\r\nAAA1 OK [CAPABILITY imap4rev1 "
             "Idle] "
             "Logged in\r\n")
        .say("* 2 EXISTS\r\nAAA2 OK [READ-WRITE] ok\r\n")
        .say("* BYE logging out\r\nAAA3 OK bye\r\n");
    EXPECT_EQ(imap4_test_peer::execute(b, "CAPABILITY", "CAPABILITY"), "IMAP4rev1 idle");
    EXPECT_EQ(imap4_test_peer::execute(b, "LOGIN a b", "CAPABILITY"), "IMAP4REV1 IDLE");
    EXPECT_EQ(imap4_test_peer::execute(b, "EXAMINE INBOX", ""), "");
    EXPECT_EQ(imap4_test_peer::execute(b, "LOGOUT", ""), "");
    EXPECT_EQ(server->written(),
              "AAA0 CAPABILITY\r\nAAA1 LOGIN a b\r\nAAA2 EXAMINE INBOX\r\nAAA3 LOGOUT\r\n");
}

// The keyword is upper-cased and the text is not, hence "NO" from "no" in the first message.
// await() stops at the first response whose tag is not "*", so both a foreign tag and a "+" end
// the wait and fail the comparison with the command's own tag.
TEST_F(imap, execute_failures)
{
    server->say("AAA0 no [AUTHENTICATIONFAILED] Authentication failed.\r\n")
        .say("ZZZ9 OK other\r\n")
        .say("+ go ahead\r\n")
        .say("* BYE server shutting down\r\n");
    EXPECT_EQ(message([&] { imap4_test_peer::execute(b, "LOGIN a b", "CAPABILITY"); }),
              "NO [AUTHENTICATIONFAILED] Authentication failed.");
    EXPECT_EQ(message([&] { imap4_test_peer::execute(b, "NOOP", ""); }),
              "unexpected tagged response");
    EXPECT_EQ(message([&] { imap4_test_peer::execute(b, "NOOP", ""); }),
              "unexpected tagged response");
    EXPECT_EQ(message([&] { imap4_test_peer::execute(b, "NOOP", ""); }), "bye");
}

// The result carries its leading space, so arguments can be appended straight to a command. An
// empty value becomes a pair of quotes, since otherwise the argument would vanish and the next one
// take its place. "{3}" must be quoted or the server would read it as the announcement of a
// literal. Inside quotes the backslash and the quote are escaped.
TEST(imap4, astring)
{
    struct row {
        std::string value, expected;
    } const rows[] = {
        {"joe", " joe"},
        {"", " \"\""},
        {"joe smith", " \"joe smith\""},
        {"pa\"ss\\", " \"pa\\\"ss\\\\\""},
        {"a(b", " \"a(b\""},
        {"50%", " \"50%\""},
        {"x*", " \"x*\""},
        {"{3}", " \"{3}\""},
        {"caf\xc3\xa9", " \"caf\xc3\xa9\""},
        {"user@example.org", " user@example.org"},
    };
    for (auto const& r : rows) EXPECT_EQ(imap4_test_peer::astring(r.value), r.expected) << r.value;
}

// Paths are in the ANSI code page: 1252 for the Wine test prefix, UTF-8 in the native build.
#ifdef _WIN32
std::string const entwuerfe = "Entw\xfcrfe", e_acute = "\xe9";
#else
// Just the input bytes differ between the two builds; the encoded names expected below are the
// same for both.
std::string const entwuerfe = "Entw\xc3\xbcrfe", e_acute = "\xc3\xa9";
#endif

// A run of characters outside printable ASCII is written as 16-bit units, cut into groups of six
// bits and set between "&" and "-". For U+00FC the groups are 0, 15 and 48, which are A, P and w.
// Two U+00E9 make 32 bits, padded with four zeros to the six letters AOkA6Q. A literal "&" becomes
// "&-" and ends a run, so the characters on either side of it are encoded separately.
TEST(imap4, mailboxname_in_modified_utf7)
{
    struct row {
        std::string path, expected;
    } const rows[] = {
        {"INBOX/Sent", "INBOX/Sent"},
        {"a b", "a b"},
        {"&", "&-"},
        {"Tom & Jerry", "Tom &- Jerry"},
        {entwuerfe, "Entw&APw-rfe"},
        {e_acute + "&" + e_acute + e_acute, "&AOk-&-&AOkA6Q-"},
        {"tab\there", "tab&AAk-here"},
    };
    for (auto const& r : rows)
        EXPECT_EQ(imap4_test_peer::mailboxname(r.path), r.expected) << r.path;
#ifndef _WIN32
    // The second name has a six-bit group of 63 right after its first letter. Ordinary base64
    // writes that as "/", which would read as a folder separator, so this encoding uses a comma.
    EXPECT_EQ(imap4_test_peer::mailboxname(
                  "~peter/mail/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e/\xe5\x8f\xb0\xe5\x8c\x97"),
              "~peter/mail/&ZeVnLIqe-/&U,BTFw-");
#endif
}

// The tagged AAA2 line sent along with the STARTTLS answer would match the next CAPABILITY command
// if the buffer outlived the handshake, and its IDLE would make login() return true. The false
// result shows that the list heard over TLS decided. LOGINDISABLED in the first list does not stop
// the login either, because it applied to the connection before the upgrade.
TEST_F(imap, login_upgrades_with_starttls_and_asks_again)
{
    server->say("* OK ready\r\n")
        .say("* CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED IDLE\r\nAAA0 OK\r\n")
        .say("AAA1 OK Begin TLS\r\nAAA2 OK [CAPABILITY IMAP4rev1 IDLE] injected in the clear\r\n")
        .say("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nAAA2 OK\r\n")
        .say("AAA3 OK Logged in\r\n");
    EXPECT_FALSE(b.login(uri, "secret"));
    // Nothing heard before the handshake counts: the capabilities are asked for again.
    EXPECT_EQ(server->bursts(), (tokens{"AAA0 CAPABILITY\r\n", "AAA1 STARTTLS\r\n",
                                        "AAA2 CAPABILITY\r\n", "AAA3 LOGIN joe secret\r\n"}));
    // The handshake is given the host name of the URI, and it happens once.
    EXPECT_EQ(server->upgrades, std::vector<std::string>{"mail.example"});
    EXPECT_TRUE(b.stream()->tls());
}

// login() returns whether IDLE is offered. A CAPABILITY code in the LOGIN completion replaces the
// earlier list as a whole, so the second row loses IDLE and the third gains it, while a completion
// without a code leaves the earlier list in force. Names match in either case.
TEST_F(imap, login_takes_idle_from_the_last_capabilities_heard)
{
    struct row {
        char const* caps;
        char const* completion;
        bool idle;
    } const rows[] = {
        {"imap4rev1 idle", "OK Logged in", true},
        {"IMAP4 IDLE", "OK [CAPABILITY IMAP4rev1 SORT] Logged in", false},
        {"IMAP4rev1", "OK [CAPABILITY IMAP4rev1 IDLE] Logged in", true},
        {"IMAP4rev1", "OK Logged in", false},
    };
    for (auto const& r : rows) {
        // The connection starts out encrypted, so the STARTTLS offered in every row must be left
        // alone; an upgrade would add a command and shift the tag of the LOGIN answer.
        conversation<> run(true);
        auto& [s, i] = run;
        s->say("* OK hi\r\n* CAPABILITY " + std::string(r.caps) + " STARTTLS\r\nAAA0 OK\r\n")
            .say("AAA1 " + std::string(r.completion) + "\r\n");
        EXPECT_EQ(i.login(uri, "pw"), r.idle) << r.caps << " / " << r.completion;
        EXPECT_TRUE(s->upgrades.empty());
    }
}

// The first list allows a login and the one after the handshake forbids it. The check has to come
// after the second CAPABILITY and before the LOGIN, so that the password is not written at all.
TEST_F(imap, logindisabled_is_judged_after_the_upgrade)
{
    server->say("* OK\r\n* CAPABILITY IMAP4rev1 STARTTLS\r\nAAA0 OK\r\nAAA1 OK\r\n")
        .say("* CAPABILITY IMAP4rev1 LOGINDISABLED\r\nAAA2 OK\r\n");
    EXPECT_EQ(message([&] { b.login(uri, "pw"); }), "login disabled");
    EXPECT_EQ(server->written(), "AAA0 CAPABILITY\r\nAAA1 STARTTLS\r\nAAA2 CAPABILITY\r\n");
}

// PREAUTH means the session is already logged in. The capabilities are still asked for, because
// the result depends on IDLE, but the STARTTLS on offer is not taken up.
TEST_F(imap, preauth_sends_neither_starttls_nor_login)
{
    server->say("* PREAUTH welcome\r\n* CAPABILITY IMAP4rev1 STARTTLS IDLE\r\nAAA0 OK\r\n");
    EXPECT_TRUE(b.login(uri, "pw"));
    EXPECT_EQ(server->written(), "AAA0 CAPABILITY\r\n");
}

TEST_F(imap, login_quotes_what_needs_quoting)
{
    uri.user = "joe smith";
    server->say("* OK\r\n* CAPABILITY IMAP4rev1\r\nAAA0 OK\r\nAAA1 OK\r\n");
    b.login(uri, "pa\"ss");
    EXPECT_EQ(server->written(), "AAA0 CAPABILITY\r\nAAA1 LOGIN \"joe smith\" \"pa\\\"ss\"\r\n");
}

// A greeting counts when it is untagged and reads OK or PREAUTH, so a tagged OK is refused just
// like a NO. In the last row the script ends after the greeting, and the error comes from waiting
// for the CAPABILITY answer.
TEST(imap4, login_failures)
{
    struct row {
        std::string script, error;
    } const rows[] = {
        {"* BYE too busy\r\n", "bye"},
        {"AAA0 OK tagged greeting\r\n", "server not IMAP4 compliant"},
        {"* NO go away\r\n", "server not IMAP4 compliant"},
        {"* OK\r\n* CAPABILITY IMAP2 IDLE\r\nAAA0 OK\r\n", "server not IMAP4 compliant"},
        {"* OK\r\n* CAPABILITY IMAP4rev1 LOGINDISABLED\r\nAAA0 OK\r\n", "login disabled"},
        {"* OK\r\n* CAPABILITY IMAP4rev1\r\nAAA0 OK\r\nAAA1 NO [AUTHENTICATIONFAILED] "
         "Authentication "
         "failed.\r\n",
         "NO [AUTHENTICATIONFAILED] Authentication failed."},
        {"* OK\r\n* CAPABILITY IMAP4rev1\r\nAAA0 BAD what\r\n", "BAD what"},
        {"* OK\r\n", "connection closed by server"},
    };
    uri::parts const uri{"imap", "joe", "h", "143", "", ""};
    for (auto const& r : rows) {
        conversation<> run;
        auto& [s, i] = run;
        s->say(r.script);
        EXPECT_EQ(message([&] { i.login(uri, "pw"); }), r.error) << r.script;
    }
}

// A line break in the user name would end the LOGIN command and turn the rest, here "A1 DELETE
// INBOX", into a command of its own. All three values are checked before the greeting is read,
// including the path, which is not used until fetch(). The password with a zero byte is built with
// an explicit length, since from a plain C string it would stop at "pw" and be valid.
TEST(imap4, line_breaks_in_credentials_or_path_are_refused_before_anything_is_sent)
{
    struct row {
        uri::parts uri;
        std::string password, error;
    } const rows[] = {
        {{"imap", "joe\r\nA1 DELETE INBOX", "h", "", "", ""},
         "pw",
         "invalid character in user name"},
        {{"imap", "joe", "h", "", "", ""}, "pw\nx", "invalid character in password"},
        {{"imap", "joe", "h", "", "", ""},
         std::string("pw\0x", 4),
         "invalid character in password"},
        {{"imap", "joe", "h", "", "box\r", ""}, "pw", "invalid character in mailbox path"},
    };
    for (auto const& r : rows) {
        conversation<> run;
        auto& [s, i] = run;
        s->say("* OK\r\n* CAPABILITY IMAP4rev1\r\nAAA0 OK\r\nAAA1 OK\r\n");
        EXPECT_EQ(message([&] { i.login(r.uri, r.password); }), r.error);
        EXPECT_EQ(s->written(), "");
        EXPECT_EQ(s->reads, 0);
    }
}

std::string fetched(std::string const& uid, std::string const& subject, std::string const& tag)
{
    // The announced count must cover the header to the byte, blank line included: 17 for the
    // subject "four". The sequence number 7 is arbitrary because answers are matched by UID, but
    // `tag` has to be the one the client will use for this very command.
    std::string const header = "Subject: " + subject + "\r\n\r\n";
    return "* 7 FETCH (UID " + uid + " BODY[HEADER.FIELDS (SUBJECT FROM DATE)] {" +
           std::to_string(header.size()) + "}\r\n" + header + ")\r\n" + tag + " OK done\r\n";
}

// The name is encoded first and quoted afterwards if it still needs it: "R&D" becomes R&-D without
// quotes, "Sent Items" keeps its letters and gets them. EXAMINE and the SEARCH leave together, so
// both answers can be scripted in one piece.
TEST_F(imap, fetch_opens_the_mailbox_read_only_by_its_encoded_name)
{
    struct row {
        std::string path, examine;
    } const rows[] = {
        {"", "EXAMINE INBOX"},
        {"Lists/nurvo", "EXAMINE Lists/nurvo"},
        {"Sent Items", "EXAMINE \"Sent Items\""},
        {"R&D", "EXAMINE R&-D"},
        {entwuerfe, "EXAMINE Entw&APw-rfe"},
    };
    for (auto const& r : rows) {
        conversation<> run;
        auto& [s, i] = run;
        s->say("AAA0 OK [READ-ONLY]\r\n* SEARCH\r\nAAA1 OK\r\n");
        uri.path = r.path;
        EXPECT_EQ(i.fetch(m, uri), 0);
        EXPECT_EQ(s->written(), "AAA0 " + r.examine + "\r\nAAA1 UID SEARCH UNSEEN\r\n");
    }
}

// UID 9 is no longer found and drops out, 3 and 5 are known and kept, and 4 alone is fetched. The
// new list has the known mails first, in the order of the SEARCH answer and not of the old list,
// then the fetched ones. The return value counts the fetched mail, not the length of the list.
TEST_F(imap, scan_fetches_only_unknown_headers_and_keeps_known_first)
{
    // Of two mails with one uid the first is the one kept.
    m.mails = {
        {"5", "five", "", 5}, {"9", "gone", "", 9}, {"3", "three", "", 3}, {"5", "later", "", 5}};
    server->say("* SEARCH 3 4 5\r\nAAA0 OK\r\n").say(fetched("4", "four", "AAA1"));
    EXPECT_EQ(imap4_test_peer::scan(b, m), 1);
    EXPECT_EQ(server->written(),
              "AAA0 UID SEARCH UNSEEN\r\n"
              "AAA1 UID FETCH 4 BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)]\r\n");
    ASSERT_EQ(m.mails.size(), 3u);
    EXPECT_EQ(m.mails[0].subject, "three");
    EXPECT_EQ(m.mails[1].subject, "five");
    EXPECT_EQ(m.mails[2].uid, "4");
    EXPECT_EQ(m.mails[2].subject, "four");
}

// An empty SEARCH answer is a valid result, not an error: the list is cleared and no FETCH is
// written, for which the script would have no answer.
TEST_F(imap, scan_of_nothing_unseen_empties_the_list)
{
    m.mails = {{"5", "five", "", 5}};
    server->say("* SEARCH\r\nAAA0 OK\r\n");
    EXPECT_EQ(imap4_test_peer::scan(b, m), 0);
    EXPECT_TRUE(m.mails.empty());
}

std::string item(std::string const& subject)
{
    // Here the field names come back in quotes, unlike in the request, so the header has to be
    // recognised without comparing the section word for word. The caller adds the parentheses and
    // decides where the UID stands.
    std::string const header = "Subject: " + subject + "\r\n\r\n";
    return "BODY[HEADER.FIELDS (\"SUBJECT\" \"FROM\" \"DATE\")] {" + std::to_string(header.size()) +
           "}\r\n" + header;
}

// The request lists the UIDs sorted and joined into ranges, but the resulting list follows the
// SEARCH order 9, 4, 6. The UID may stand before or after the header within an answer. UID 8 gets
// no answer and is left out without an error, UID 5 was not asked for, and of the two answers for
// 9 the first is kept, which makes three.
TEST_F(imap, scan_matches_fetch_responses_by_their_uid)
{
    // Answers in the server's own order, an unsolicited flag change between two wanted ones,
    // news of a message not asked for, a header without a UID, and 8 expunged in between.
    server->say("* SEARCH 9 4 8 6\r\nAAA0 OK\r\n")
        .say("* 1 FETCH (UID 4 " + item("four") +
             ")\r\n"
             "* 2 FETCH (FLAGS (\\Seen) UID 5)\r\n"
             "* 3 FETCH (" +
             item("not asked") +
             " UID 5)\r\n"
             "* 4 FETCH (" +
             item("no uid") +
             ")\r\n"
             "* 5 FETCH (UID 6 FLAGS () " +
             item("six") +
             ")\r\n"
             "* 6 FETCH (UID 9 " +
             item("nine") +
             ")\r\n"
             "* 6 FETCH (UID 9 " +
             item("again") +
             ")\r\n"
             "AAA1 OK\r\n");
    EXPECT_EQ(imap4_test_peer::scan(b, m), 3);
    EXPECT_EQ(server->bursts(),
              (tokens{"AAA0 UID SEARCH UNSEEN\r\n",
                      "AAA1 UID FETCH 4,6,8:9 BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)]\r\n"}));
    ASSERT_EQ(m.mails.size(), 3u);
    EXPECT_EQ(m.mails[0].uid, "9");
    EXPECT_EQ(m.mails[0].subject, "nine");
    EXPECT_EQ(m.mails[1].uid, "4");
    EXPECT_EQ(m.mails[1].subject, "four");
    EXPECT_EQ(m.mails[2].uid, "6");
    EXPECT_EQ(m.mails[2].subject, "six");
}

// The new list may replace the old one only after the completion of the last FETCH. The three rows
// fail at different depths: an answer whose items are not in a list, a refused command, and a
// connection that ends inside a literal. In each of them the mail known before must still be
// there.
TEST_F(imap, scan_failure_keeps_the_previous_list)
{
    struct row {
        std::string fetch, error;
    } const rows[] = {
        {"* 1 FETCH UID 4\r\nAAA1 OK\r\n", "1 UID 4"},
        {"AAA1 NO [SERVERBUG] broken\r\n", "NO [SERVERBUG] broken"},
        {"* 1 FETCH (UID 4 BODY[HEADER] {40}\r\nshort\r\n", "connection closed by server"},
    };
    for (auto const& r : rows) {
        conversation<> run;
        auto& [s, i] = run;
        m.mails = {{"5", "five", "", 5}};
        s->say("* SEARCH 5 4\r\nAAA0 OK\r\n").say(r.fetch);
        EXPECT_EQ(message([&] { imap4_test_peer::scan(i, m); }), r.error);
        ASSERT_EQ(m.mails.size(), 1u);
        EXPECT_EQ(m.mails[0].subject, "five");
    }
}

// One untagged FETCH answer with the header of `uid`.
std::string answer(std::uint32_t uid, std::string const& subject, std::string const& sender = "",
                   std::string const& date = "")
{
    // The sequence number is set equal to the UID, and an empty sender or date leaves its header
    // line out altogether. There is no tagged completion at the end, so a test can join several
    // answers and add the one that fits its command.
    std::string header = "Subject: " + subject + "\r\n";
    if (!sender.empty()) header += "From: " + sender + "\r\n";
    if (!date.empty()) header += "Date: " + date + "\r\n";
    header += "\r\n";
    return "* " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) +
           " BODY[HEADER.FIELDS (SUBJECT FROM DATE)] {" + std::to_string(header.size()) + "}\r\n" +
           header + ")\r\n";
}

// The leading space lets this follow a UID set directly. PEEK keeps the server from marking a
// message as seen by the fetch, which would remove it from the next search for unseen mail.
std::string const header_items = " BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)]";

// The second column is the longest set allowed, in characters: with 3, "1,3" just fits and 5
// starts a new set. Two neighbours already form a range. No UIDs give no sets and therefore no
// commands. The last row ends at the largest 32-bit value, where computing the UID after it would
// wrap to 0.
TEST(imap4, uid_sets_use_ranges_and_split_where_they_grow_too_long)
{
    struct row {
        std::vector<std::uint32_t> uids;
        std::size_t most;
        tokens expected;
    } const rows[] = {
        {{}, 100, {}},
        {{7}, 100, {"7"}},
        {{4, 5, 6, 7, 8, 9, 12, 15, 16, 17, 18, 19, 20}, 100, {"4:9,12,15:20"}},
        {{1, 3, 5, 7}, 3, {"1,3", "5,7"}},
        {{1, 2, 4, 5}, 3, {"1:2", "4:5"}},
        {{4294967294u, 4294967295u}, 100, {"4294967294:4294967295"}},
    };
    for (auto const& r : rows)
        EXPECT_EQ(imap4_test_peer::sets(r.uids, r.most), r.expected) << r.most;
}

// More than ten characters are refused before any arithmetic, so the 64-bit sum cannot overflow
// and the comparison with the 32-bit maximum is exact: 4294967295 passes and 4294967296 does not.
// Because every character must be a digit, a text with a line break cannot pass as a UID either.
TEST(imap4, numbers_are_decimal_without_sign_or_leading_zero_and_fit_32_bits)
{
    struct row {
        std::string text;
        bool valid;
    } const rows[] = {
        {"1", true},       {"4294967295", true}, {"4294967296", false},
        {"0", false},      {"07", false},        {"", false},
        {"-1", false},     {"+1", false},        {"1:5", false},
        {"1\r\nX", false}, {"12a", false},       {"99999999999999999999", false},
    };
    for (auto const& r : rows) {
        std::uint32_t v = 0;
        EXPECT_EQ(imap4_test_peer::number(r.text, v), r.valid) << r.text;
    }
}

// The writes of a whole first check, as mailbox::fetch drives the back-end.
TEST(imap4, first_check_goes_out_in_few_writes)
{
    // LOGIN alone: Courier drops what comes behind it in the same write.
    std::string const login = "AAA0 LOGIN joe pw\r\n";
    // These two share a write, but not with the LOGIN, whose answer has to be read first.
    std::string const examine = "AAA1 EXAMINE INBOX\r\nAAA2 UID SEARCH UNSEEN\r\n";
    std::string const answers = "* OK [UIDVALIDITY 9] x\r\nAAA1 OK "
                                "[READ-ONLY] x\r\n* SEARCH 3 4 5 9\r\nAAA2 OK\r\n";
    std::string const headers =
        answer(3, "c") + answer(4, "d") + answer(5, "e") + answer(9, "i") + "AAA3 OK\r\n";
    std::string const fetch = "AAA3 UID FETCH 3:5,9" + header_items + "\r\n";
    struct row {
        std::string greeting;
        mailbox::backend::follow follows;
        tokens bursts;
    } const rows[] = {
        {"* OK [CAPABILITY IMAP4rev1 IDLE] hi\r\n",
         mailbox::backend::follow::logout,
         {login, examine, fetch + "AAA4 LOGOUT\r\n"}},
        {"* OK [CAPABILITY IMAP4rev1 IDLE] hi\r\n",
         mailbox::backend::follow::idle,
         {login, examine, fetch + "AAA4 IDLE\r\n"}},
    };
    uri::parts const uri{"imap", "joe", "h", "143", "", ""};
    for (auto const& r : rows) {
        conversation<> run;
        auto& [s, i] = run;
        box m;
        s->say(r.greeting).say("AAA0 OK logged in\r\n").say(answers).say(headers);
        if (r.follows == mailbox::backend::follow::logout)
            s->say("* BYE\r\nAAA4 OK\r\n");
        else
            s->say("+ idling\r\n* 10 EXISTS\r\nAAA4 OK\r\n* SEARCH 3 4 5 9\r\nAAA5 OK\r\n");
        EXPECT_TRUE(i.login(uri, "pw"));
        // `follows` has to be set before fetch(), which puts the chosen command into the same
        // write as its last FETCH. logout() and idle() then find their command already sent and go
        // straight to reading the answers; the expected bursts would show a second one.
        i.follows = r.follows;
        EXPECT_EQ(i.fetch(m, uri), 4);
        if (r.follows == mailbox::backend::follow::logout) {
            i.logout();
        } else {
            EXPECT_EQ(i.idle(m), 0);
        }
        // After the IDLE, the EXISTS brings DONE and a new search in one write. That search finds
        // the same four UIDs, so idle() returns 0 and no FETCH follows.
        tokens expected = r.bursts;
        if (r.follows == mailbox::backend::follow::idle)
            expected.push_back("DONE\r\nAAA5 UID SEARCH UNSEEN\r\n");
        EXPECT_EQ(s->bursts(), expected);
        EXPECT_EQ(m.mails.size(), 4u);
        EXPECT_EQ(m.uidvalidity, 9u);
    }
}

TEST(imap4, greeting_with_or_without_capabilities)
{
    struct row {
        tokens reads;
        bool idle;
        std::string error;
        tokens bursts;
    } const rows[] = {
        // In the greeting: no CAPABILITY command.
        {{"* OK [CAPABILITY IMAP4rev1 IDLE] ready\r\n", "AAA0 OK\r\n"},
         true,
         "(no error)",
         {"AAA0 LOGIN joe pw\r\n"}},
        // Some other code, or none: asked for.
        {{"* OK [ALERT] hello\r\n", "* CAPABILITY IMAP4rev1\r\nAAA0 OK\r\n", "AAA1 OK\r\n"},
         false,
         "(no error)",
         {"AAA0 CAPABILITY\r\n", "AAA1 LOGIN joe pw\r\n"}},
        {{"* PREAUTH [CAPABILITY IMAP4rev1 IDLE] welcome\r\n"}, true, "(no error)", {}},
        {{"* OK [CAPABILITY IMAP2 IDLE] old\r\n"}, false, "server not IMAP4 compliant", {}},
        {{"* OK [CAPABILITY IMAP4rev1 LOGINDISABLED] no\r\n"}, false, "login disabled", {}},
        // What came before the handshake is not trusted: asked for again over TLS.
        {{"* OK [CAPABILITY IMAP4rev1 STARTTLS IDLE] ready\r\n", "AAA0 OK\r\n",
          "* CAPABILITY IMAP4rev1\r\nAAA1 OK\r\n", "AAA2 OK\r\n"},
         false,
         "(no error)",
         {"AAA0 STARTTLS\r\n", "AAA1 CAPABILITY\r\n", "AAA2 LOGIN joe pw\r\n"}},
    };
    uri::parts const uri{"imap", "joe", "h", "143", "", ""};
    for (auto const& r : rows) {
        conversation<> run;
        auto& [s, i] = run;
        for (std::string const& bytes : r.reads) s->say(bytes);
        // Preset to false because a login that throws does not assign it, and the rows with an
        // error expect false.
        bool idle = false;
        EXPECT_EQ(message([&] { idle = i.login(uri, "pw"); }), r.error) << r.reads[0];
        EXPECT_EQ(idle, r.idle) << r.reads[0];
        EXPECT_EQ(s->bursts(), r.bursts) << r.reads[0];
    }
}

TEST(imap4, refused_login_is_reported_with_its_own_answer)
{
    // Nothing goes out behind the LOGIN, and whatever the server says after its answer
    // (a BYE, or garbage) is not read.
    for (std::string const behind :
         {"", "* BYE too many failures\r\n", "AAA1 BAD x\r\n+ what\r\n"}) {
        conversation<> run;
        auto& [s, i] = run;
        // The refusal and the lines behind it arrive in one read, so they are already in the
        // buffer when the error is raised. The BYE must not turn the report into "bye", since the
        // user needs to see why the login failed.
        s->say("* OK [CAPABILITY IMAP4rev1] hi\r\n")
            .say("AAA0 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n" + behind);
        EXPECT_EQ(message([&] {
                      i.login({"imap", "joe", "h", "", "", ""}, "pw");
                  }),
                  "NO [AUTHENTICATIONFAILED] Authentication failed.")
            << behind;
        EXPECT_EQ(s->bursts(), tokens{"AAA0 LOGIN joe pw\r\n"}) << behind;
    }
}

// SEARCH data goes back out in the FETCH command, so each token must pass number() before anything
// is written. A literal can carry a line break into the joined line, as the first row does. One
// bad token fails the whole answer, even behind a valid 4, and the old list stays as it was.
TEST_F(imap, search_data_that_is_no_uid_fails_the_fetch_before_anything_is_sent)
{
    for (std::string const found :
         {"* SEARCH {16}\r\n1\r\nX DELETE INBOX\r\n", "* SEARCH 4 1\nX\r\n", "* SEARCH 4 0\r\n",
          "* SEARCH 4 007\r\n", "* SEARCH 4294967296\r\n", "* SEARCH 1:5\r\n", "* SEARCH (1)\r\n",
          "* SEARCH \"5\"x\r\n"}) {
        conversation<> run;
        auto& [s, i] = run;
        m.mails = {{"5", "five", "", 5}};
        s->say(found + "AAA0 OK\r\n").say("AAA1 OK\r\n");
        EXPECT_EQ(message([&] { imap4_test_peer::scan(i, m); }), "invalid UID in SEARCH response")
            << found;
        EXPECT_EQ(s->written(), "AAA0 UID SEARCH UNSEEN\r\n") << found;
        ASSERT_EQ(m.mails.size(), 1u);
        EXPECT_EQ(m.mails[0].subject, "five");
    }
}

TEST_F(imap, many_fetch_commands_go_out_together_but_never_too_far_ahead)
{
    // Every third UID, so that no range joins them: 20,000 UIDs need about twenty commands.
    std::string found = "* SEARCH";
    std::vector<std::uint32_t> uids;
    for (std::uint32_t u = 1000000; uids.size() < 20000; u += 3) {
        uids.push_back(u);
        // Appended in two steps: GCC 12 warns falsely about " " + std::to_string().
        (found += ' ') += std::to_string(u);
    }
    std::size_t const commands = imap4_test_peer::sets(uids, imap4_test_peer::set_bytes).size();
    ASSERT_GT(commands, 10u);
    server->say(found + "\r\nAAA0 OK\r\n");
    // AAA0 belongs to the SEARCH, so the FETCH completions start at 1. The loop takes them from
    // the client's own tag(), which moves the counter, and it must be set back to 0 before scan()
    // runs.
    imap4_test_peer::counter(b) = 1;
    for (std::size_t c = 0; c < commands; ++c) {
        std::string const t = imap4_test_peer::tag(b);
        // Just the first UID gets a header. The other commands complete without data, which is
        // allowed, hence the result of 1.
        server->say((c == 0 ? answer(uids[0], "first") : "") + t + " OK\r\n");
    }
    imap4_test_peer::counter(b) = 0;
    EXPECT_EQ(imap4_test_peer::scan(b, m), 1);
    std::string const written = server->written();
    std::size_t lines = 0;
    for (std::size_t at = 0, end; (end = written.find("\r\n", at)) != std::string::npos;
         at = end + 2) {
        // The 60 characters beside the set are a four-character tag, " UID FETCH " and the 45
        // characters of header_items. The line break is not counted.
        EXPECT_LE(end - at, imap4_test_peer::set_bytes + 60);
        ++lines;
    }
    EXPECT_EQ(lines, commands + 1);
    // Several commands per write, and no write so far ahead of the answers that a server
    // busy writing its own could leave both sides waiting.
    auto const bursts = server->bursts();
    EXPECT_LT(bursts.size(), commands);
    for (std::string const& burst : bursts) EXPECT_LE(burst.size(), imap4_test_peer::ahead_bytes);
}

// The figures of the round trips: a first check of a thousand unseen messages, and a second
// one with nothing new, each counted in the client's write bursts.
TEST(imap4, checks_of_a_thousand_unseen_messages_in_three_or_four_writes)
{
    // `first` and `second` are the numbers of writes expected for the two checks. The second needs
    // as many as the first although it fetches nothing, because the LOGOUT that went out behind
    // the fetches then has a write to itself.
    struct row {
        std::string greeting;
        std::uint32_t step;
        std::size_t first, second;
    } const rows[] = {
        // Consecutive UIDs give one range, spread ones a list (two commands for step 8).
        // LOGIN; EXAMINE and SEARCH; the fetches and LOGOUT. Without capabilities in the
        // greeting, CAPABILITY first.
        {"* OK [CAPABILITY IMAP4rev1 IDLE] hi\r\n", 1, 3, 3},
        {"* OK [CAPABILITY IMAP4rev1 IDLE] hi\r\n", 8, 3, 3},
        {"* OK hi\r\n", 1, 4, 4},
    };
    for (auto const& r : rows) {
        std::string found = "* SEARCH", headers;
        std::vector<std::uint32_t> uids;
        for (std::uint32_t n = 0; n < 1000; ++n) {
            // With a step of 8 no two UIDs are neighbours, so the set holds a thousand numbers of
            // seven digits with commas, 7,999 characters, and has to be split. With a step of 1
            // the whole lot is a single range.
            uids.push_back(1000000 + n * r.step);
            (found += ' ') += std::to_string(uids.back());
            headers += answer(uids.back(), "message " + std::to_string(n));
        }
        std::string done;
        for (std::size_t c = imap4_test_peer::sets(uids, imap4_test_peer::set_bytes).size(); c > 0;
             --c)
            done += "$ OK\r\n";
        bool const asks = r.greeting.find("CAPABILITY") == std::string::npos;
        uri::parts const uri{"imap", "joe", "h", "143", "", ""};
        // Declared outside the loop so that the second session starts with the list and the
        // UIDVALIDITY of the first. Both sessions announce the value 3, so the known UIDs still
        // hold and fetch() returns 0.
        box m;
        for (bool const first : {true, false}) {
            conversation<> run;
            auto& [s, i] = run;
            s->say(r.greeting);
            if (asks) s->answer("* CAPABILITY IMAP4rev1\r\n$ OK\r\n");
            s->answer("$ OK\r\n");
            s->answer("* OK [UIDVALIDITY 3] x\r\n$ OK\r\n" + found + "\r\n$ OK\r\n");
            if (first) s->answer(headers + done);
            s->answer("* BYE\r\n$ OK\r\n");
            i.login(uri, "pw");
            i.follows = mailbox::backend::follow::logout;
            EXPECT_EQ(i.fetch(m, uri), first ? 1000 : 0);
            i.logout();
            auto const bursts = s->bursts();
            EXPECT_EQ(bursts.size(), first ? r.first : r.second) << r.greeting << r.step;
            EXPECT_TRUE(bursts.back().ends_with(" LOGOUT\r\n")) << r.step;
            ASSERT_EQ(m.mails.size(), 1000u);
            EXPECT_EQ(m.mails[999].subject, "message 999");
        }
    }
}

TEST(imap4, a_new_uidvalidity_trusts_no_uid_and_counts_only_mails_not_seen_before)
{
    // `fetch` is the UID set expected in the request, empty when none should be sent. `recent` is
    // the return value of fetch(), and `subjects` is the whole list afterwards, old mails
    // included.
    struct session {
        std::string validity;
        std::string found;
        std::string fetch, headers;
        int recent;
        tokens subjects;
    };
    std::string const a = "Tue, 22 Dec 2026 10:00:00 +0000", b = "Wed, 23 Dec 2026 10:00:00 +0000";
    // As Courier does it: every session a new UIDVALIDITY, the messages numbered afresh.
    session const sessions[] = {
        {"* OK [UIDVALIDITY 100] x\r\n",
         "1 2",
         "1:2",
         answer(1, "oldest", "Ann <a@x>", a) + answer(2, "second", "Bob <b@x>", b),
         2,
         {"oldest", "second"}},
        // Nothing changed, everything renumbered: nothing is new.
        {"* OK [UIDVALIDITY 101] x\r\n",
         "5 6",
         "5:6",
         answer(5, "oldest", "Ann <a@x>", a) + answer(6, "second", "Bob <b@x>", b),
         0,
         {"oldest", "second"}},
        // The oldest deleted, one new mail under a UID the list knew (5).
        {"* OK [UIDVALIDITY 102] x\r\n",
         "4 5",
         "4:5",
         answer(4, "second", "Bob <b@x>", b) + answer(5, "new", "Cy <c@x>", a),
         1,
         {"second", "new"}},
        // A subject alike but another sender is another mail.
        {"* OK [UIDVALIDITY 103] x\r\n",
         "1 2",
         "1:2",
         answer(1, "second", "Bob <b@x>", b) + answer(2, "new", "Dee <d@x>", a),
         1,
         {"second", "new"}},
        // The same UIDVALIDITY again: the uids are trusted and nothing is fetched.
        {"* OK [UIDVALIDITY 103] x\r\n", "1 2", "", "", 0, {"second", "new"}},
    };
    // The list lives across the sessions, and each row depends on the one before. In the third
    // session UID 5 is in the list as "oldest" but now belongs to "new"; going by UID would keep
    // the wrong mail, so both are fetched and compared by their headers. "second" is recognised
    // under its new number and not counted.
    box m;
    for (auto const& s : sessions) {
        conversation<> run;
        auto& [server, i] = run;
        server->say(s.validity + "AAA0 OK [READ-ONLY]\r\n* SEARCH " + s.found + "\r\nAAA1 OK\r\n");
        if (!s.fetch.empty()) server->say(s.headers + "AAA2 OK\r\n");
        EXPECT_EQ(i.fetch(m, {"imap", "joe", "h", "", "", ""}), s.recent) << s.validity;
        tokens expected{"AAA0 EXAMINE INBOX\r\nAAA1 UID SEARCH UNSEEN\r\n"};
        if (!s.fetch.empty())
            expected.push_back("AAA2 UID FETCH " + s.fetch + header_items + "\r\n");
        EXPECT_EQ(server->bursts(), expected) << s.validity;
        tokens subjects;
        for (mail const& mm : m.mails) subjects.push_back(mm.subject);
        EXPECT_EQ(subjects, s.subjects) << s.validity;
    }
    EXPECT_EQ(m.uidvalidity, 103u);
    // A recognised mail takes over the number it has under the current UIDVALIDITY, or the next
    // check would look for it under an old one.
    EXPECT_EQ(m.mails[1].uid, "2");
}

// The list and its UIDVALIDITY must change together. If the 8 were stored although the fetch
// failed, the next check would accept UID 5 as known and show "five" for whatever message has that
// number now.
TEST_F(imap, a_failed_fetch_after_a_new_uidvalidity_keeps_the_list_and_its_validity)
{
    m.mails = {{"5", "five", "", 5}};
    m.uidvalidity = 7;
    server->say("* OK [UIDVALIDITY 8] x\r\nAAA0 OK\r\n* SEARCH 5\r\nAAA1 OK\r\n")
        .say("AAA2 NO [SERVERBUG] x\r\n");
    EXPECT_EQ(message([&] { b.fetch(m, uri); }), "NO [SERVERBUG] x");
    EXPECT_EQ(m.uidvalidity, 7u);
    ASSERT_EQ(m.mails.size(), 1u);
    EXPECT_EQ(m.mails[0].subject, "five");
}

// The EXISTS comes in among the FETCH answers, when the IDLE is already on its way. It has to be
// remembered: idle() waits for the continuation, sends DONE without any further news and searches
// again. The mail found that way is fetched with the next IDLE behind it, so the client is waiting
// again when idle() returns.
TEST_F(imap, idle_goes_out_behind_the_fetch_and_a_change_seen_meanwhile_ends_it_at_once)
{
    b.follows = mailbox::backend::follow::idle;
    server->say("* SEARCH 4\r\nAAA0 OK\r\n")
        .say(answer(4, "four") + "* 2 EXISTS\r\nAAA1 OK\r\n")
        .say("+ idling\r\n")
        .say("AAA2 OK done\r\n* SEARCH 4 5\r\nAAA3 OK\r\n")
        .say(answer(5, "five") + "AAA4 OK\r\n");
    EXPECT_EQ(imap4_test_peer::scan(b, m), 1);
    EXPECT_EQ(b.idle(m), 1);
    EXPECT_EQ(server->bursts(), (tokens{"AAA0 UID SEARCH UNSEEN\r\n",
                                        "AAA1 UID FETCH 4" + header_items + "\r\nAAA2 IDLE\r\n",
                                        "DONE\r\nAAA3 UID SEARCH UNSEEN\r\n",
                                        "AAA4 UID FETCH 5" + header_items + "\r\nAAA5 IDLE\r\n"}));
}

// A clock that moves ten minutes on every look, as if each read had waited that long.
struct slow_clock : imap4 {
    // Mutable because now() is const in the base class, and the clock still has to advance with
    // each look.
    mutable std::int64_t t = 0;
    std::int64_t now() const override { return t += 600; }
};

// A timeout between the continuation and the change is ordinary quiet and does not end the wait.
// `follows` is not set here, so no second IDLE goes out behind the FETCH.
TEST_F(imap, idle_ends_on_a_change_after_the_continuation)
{
    m.mails = {{"5", "five", "", 5}};
    server->say("+ idling\r\n")
        .timeout()
        .say("* 2 EXISTS\r\n")
        .say("AAA0 OK Idle completed.\r\n")
        .say("* SEARCH 5 6\r\nAAA1 OK\r\n")
        .say(fetched("6", "six", "AAA2"));
    EXPECT_EQ(b.idle(m), 1);
    EXPECT_EQ(server->written(),
              "AAA0 IDLE\r\nDONE\r\nAAA1 UID SEARCH UNSEEN\r\n"
              "AAA2 UID FETCH 6 BODY.PEEK[HEADER.FIELDS (SUBJECT FROM DATE)]\r\n");
    // DONE and the next SEARCH share one write.
    EXPECT_EQ(server->bursts()[1], "DONE\r\nAAA1 UID SEARCH UNSEEN\r\n");
    ASSERT_EQ(m.mails.size(), 2u);
    EXPECT_EQ(m.mails[1].subject, "six");
}

// A server reads DONE once it has sent the continuation, so the change that came first is held
// until then. The EXISTS after DONE does not cause a second one. The three reads show that wait()
// stops at the completion of the IDLE; the answer to the new SEARCH is left for whoever calls it.
TEST_F(imap, idle_change_before_the_continuation_waits_for_it)
{
    server->say("* 3 EXISTS\r\n* 1 RECENT\r\n")
        .say("+ idling\r\n")
        .say("* 4 EXISTS\r\nAAA0 OK done\r\n");
    imap4_test_peer::wait(b);
    EXPECT_EQ(server->written(), "AAA0 IDLE\r\nDONE\r\nAAA1 UID SEARCH UNSEEN\r\n");
    EXPECT_EQ(server->reads, 3);
}

TEST_F(imap, idle_ignores_other_untagged_responses)
{
    // The EXPUNGE is what brings on the DONE. The untagged OK before it does not, as the last row
    // of idle_endings_and_what_they_send shows, where an OK alone leaves the IDLE running until
    // the server ends it.
    server->say("+ idling\r\n* OK Still here\r\n* 1 EXPUNGE\r\nAAA0 OK done\r\n");
    imap4_test_peer::wait(b);
    EXPECT_EQ(server->written(), "AAA0 IDLE\r\nDONE\r\nAAA1 UID SEARCH UNSEEN\r\n");
}

// Three looks at this clock after the start make 1,800 seconds, past the 1,680 of 28 minutes. The
// client ends the IDLE itself, as if something had changed, and the following SEARCH keeps the
// connection in use.
TEST(imap4, idle_leaves_a_quiet_connection_after_28_minutes)
{
    conversation<slow_clock> run;
    auto& [s, i] = run;
    s->say("+ idling\r\n").timeout().say("AAA0 OK Idle completed.\r\n");
    imap4_test_peer::wait(i);
    EXPECT_EQ(s->written(), "AAA0 IDLE\r\nDONE\r\nAAA1 UID SEARCH UNSEEN\r\n");
}

// DONE is valid just while the server is idling. Before the continuation, or after a tagged
// completion, the server would read it as a command, so the rows that end there show the IDLE and
// nothing more. Any completion other than OK is reported with its own text, and an OK that comes
// unasked ends the wait without an error.
TEST(imap4, idle_endings_and_what_they_send)
{
    struct row {
        std::string script, error, written;
    } const rows[] = {
        {"+ idling\r\n+ again\r\n", "unexcepted continuation request", "AAA0 IDLE\r\n"},
        {"+ idling\r\n* 1 EXISTS\r\nZZZ0 OK\r\n", "unexpected tagged response",
         "AAA0 IDLE\r\nDONE\r\nAAA1 UID SEARCH UNSEEN\r\n"},
        {"AAA0 NO not now\r\n", "NO not now", "AAA0 IDLE\r\n"},
        {"AAA0 BAD [CLIENTBUG] what\r\n", "BAD [CLIENTBUG] what", "AAA0 IDLE\r\n"},
        {"+ idling\r\n* BYE autologout\r\n", "bye", "AAA0 IDLE\r\n"},
        {"+ idling\r\n", "connection closed by server", "AAA0 IDLE\r\n"},
        // The server ended the IDLE itself: no DONE may follow.
        {"+ idling\r\nAAA0 NO [LIMIT] idle too long\r\n", "NO [LIMIT] idle too long",
         "AAA0 IDLE\r\n"},
        {"+ idling\r\n* OK still here\r\nAAA0 OK idle ended\r\n", "(no error)", "AAA0 IDLE\r\n"},
    };
    for (auto const& r : rows) {
        conversation<> run;
        auto& [s, i] = run;
        s->say(r.script);
        EXPECT_EQ(message([&] { imap4_test_peer::wait(i); }), r.error) << r.script;
        EXPECT_EQ(s->written(), r.written) << r.script;
    }
}

// No continuation ever comes, so running out of time cannot be answered with DONE. The wait ends
// in an error instead, with the IDLE as the sole command written.
TEST(imap4, idle_time_limit_without_any_response)
{
    conversation<slow_clock> run;
    auto& [s, i] = run;
    s->timeout().timeout().timeout();
    EXPECT_EQ(message([&] { imap4_test_peer::wait(i); }), "unexpected tagged response");
    EXPECT_EQ(s->written(), "AAA0 IDLE\r\n");
}

TEST_F(imap, logout_accepts_the_bye)
{
    server->say("* BYE Logging out\r\nAAA0 OK Logout completed.\r\n");
    b.logout();
    EXPECT_EQ(server->written(), "AAA0 LOGOUT\r\n");
}
} // namespace

namespace {
// A token source that hands out t1, t2, ... and records whether it was asked to renew.
struct token_source {
    // One entry for each request, holding the value of `renew`. Its length is also the number in
    // the token, so the first is t1 and a renewed one is t2.
    std::vector<bool> asked;
    std::function<std::string(bool)> bearer()
    {
        // The lambda keeps a pointer to this object, so the source must be alive whenever the
        // back-end asks for a token.
        return [this](bool renew) {
            asked.push_back(renew);
            return "t" + std::to_string(asked.size());
        };
    }
};

// Expected responses for the first and second token from token_source and the user joe; changing
// either name there means replacing these strings.
std::string const xoauth2_t1 = "dXNlcj1qb2UBYXV0aD1CZWFyZXIgdDEBAQ==";
std::string const xoauth2_t2 = "dXNlcj1qb2UBYXV0aD1CZWFyZXIgdDIBAQ==";
std::string const oauthbearer_t1 = "bixhPWpvZSwBYXV0aD1CZWFyZXIgdDEBAQ==";
std::string const error_challenge =
    "+ eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiYmVhcmVyIiwic2NvcGUiOiJtYWlsIn0=\r\n";
} // namespace

TEST(imap4, bearer_logins_and_what_they_send)
{
    // With SASL-IR the response goes on the command line, without it the client waits for an empty
    // continuation. An error challenge is answered with an empty line, seen as the doubled line
    // break in `written`, and the NO that follows leads to one request for a renewed token and one
    // more try. LOGINDISABLED concerns LOGIN and does not stop the first row. Without a usable
    // mechanism no token is asked for and the password is not tried instead.
    struct row {
        const char* name;
        std::string caps;
        std::vector<std::string> answers; // after the greeting, each read in turn
        std::string written;
        std::vector<bool> asked;
        std::string error; // "(no error)": logged in
    } const rows[] = {
        {"initial response on the command line",
         "IMAP4rev1 SASL-IR AUTH=XOAUTH2 AUTH=OAUTHBEARER LOGINDISABLED",
         {"AAA0 OK done\r\n"},
         "AAA0 AUTHENTICATE XOAUTH2 " + xoauth2_t1 + "\r\n",
         {false},
         "(no error)"},
        {"initial response after the continuation",
         "IMAP4rev1 AUTH=XOAUTH2",
         {"+ \r\n", "AAA0 OK done\r\n"},
         "AAA0 AUTHENTICATE XOAUTH2\r\n" + xoauth2_t1 + "\r\n",
         {false},
         "(no error)"},
        {"OAUTHBEARER when XOAUTH2 is not offered",
         "IMAP4rev1 SASL-IR AUTH=OAUTHBEARER AUTH=PLAIN",
         {"AAA0 OK done\r\n"},
         "AAA0 AUTHENTICATE OAUTHBEARER " + oauthbearer_t1 + "\r\n",
         {false},
         "(no error)"},
        {"a refused token is answered, renewed and tried once more",
         "IMAP4rev1 SASL-IR AUTH=XOAUTH2",
         {error_challenge, "AAA0 NO [AUTHENTICATIONFAILED] no\r\n", "AAA1 OK done\r\n"},
         "AAA0 AUTHENTICATE XOAUTH2 " + xoauth2_t1 + "\r\n\r\nAAA1 AUTHENTICATE XOAUTH2 " +
             xoauth2_t2 + "\r\n",
         {false, true},
         "(no error)"},
        {"refused twice is a refused login",
         "IMAP4rev1 SASL-IR AUTH=XOAUTH2",
         {error_challenge, "AAA0 NO no\r\n", error_challenge,
          "AAA1 NO [AUTHENTICATIONFAILED] still no\r\n"},
         "AAA0 AUTHENTICATE XOAUTH2 " + xoauth2_t1 + "\r\n\r\nAAA1 AUTHENTICATE XOAUTH2 " +
             xoauth2_t2 + "\r\n\r\n",
         {false, true},
         "NO [AUTHENTICATIONFAILED] still no"},
        {"no mechanism, and no password in its place",
         "IMAP4rev1 AUTH=PLAIN",
         {},
         "",
         {},
         "no OAuth mechanism"},
        {"a third continuation breaks the exchange",
         "IMAP4rev1 AUTH=XOAUTH2",
         {"+ \r\n", error_challenge, "+ again\r\n"},
         "AAA0 AUTHENTICATE XOAUTH2\r\n" + xoauth2_t1 + "\r\n\r\n",
         {false},
         "unexpected continuation"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        // Encrypted from the start, because a bearer login over a plain connection is refused
        // before any of these exchanges could begin.
        conversation<> c(true);
        token_source tokens;
        c.b.bearer = tokens.bearer();
        c.server->say("* OK [CAPABILITY " + r.caps + "] hi\r\n");
        for (auto const& a : r.answers) c.server->say(a);
        std::string const error = message([&] {
            c.b.login({"imap", "joe", "mail.example", "993", "", ""}, "password");
        });
        EXPECT_EQ(error, r.error);
        EXPECT_EQ(c.server->written(), r.written);
        EXPECT_EQ(tokens.asked, r.asked);
        EXPECT_EQ(c.server->written().find("password"), std::string::npos);
    }
}

// The refusal comes before the source is asked, so no token is even produced for a plain
// connection, although the server offers a fitting mechanism.
TEST(imap4, a_token_goes_only_over_tls)
{
    conversation<> c(false);
    token_source tokens;
    c.b.bearer = tokens.bearer();
    c.server->say("* OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=XOAUTH2] hi\r\n");
    EXPECT_EQ(message([&] {
                  c.b.login({"imap", "joe", "mail.example", "143", "", ""}, "");
              }),
              "a token goes only over TLS");
    EXPECT_EQ(c.server->written(), "");
    EXPECT_TRUE(tokens.asked.empty());
}
