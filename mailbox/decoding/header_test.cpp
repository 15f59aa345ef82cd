/*
 * Pins down the header decoder with tables of literal input and expected output, one group for
 * each function and two for whole header blocks. A loop feeds each row to the function and
 * compares with a non-fatal EXPECT macro that prints the row's input, so one failing row doesn't
 * hide those after it. Loops that step a cursor start a new one for each row, whereas the test
 * that fills a mail reuses one object across three calls, and the order of those calls matters.
 * Expected text is written as raw UTF-8 bytes, independent of the source file's encoding.
 */
#include "mailbox/decoding/header.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using fields = std::vector<std::pair<int, std::string>>;

// Collects what field() reports until it returns a negative index. That last result is stored too,
// so an expected list has to finish with {-1, ""}, which also checks that the value is empty at
// the end of the block.
fields all_fields(std::string_view block)
{
    // One cursor serves all the calls, because its position is what lets each call resume after
    // the previous field.
    header::cursor at{block};
    fields found;
    for (;;) {
        auto [index, value] = header::field(at);
        found.emplace_back(index, value);
        if (index < 0) return found;
    }
}

// The expected indexes are positions in header::wanted: 0 Subject, 1 From, 2 Date, 3 Status.
// Reordering that array breaks these rows. In the row with tabs, the tab after the colon and the
// two final spaces are trimmed, while the line break is dropped and the tab that starts the
// continuation stays, giving "one\ttwo".
TEST(header_field, unfolds_and_skips)
{
    struct {
        std::string_view block;
        fields expected;
    } const cases[] = {
        {"Subject: Hello\r\n world\r\nFrom: a@b\r\n", {{0, "Hello world"}, {1, "a@b"}, {-1, ""}}},
        {"Subject:\tone\r\n\ttwo  \r\n", {{0, "one\ttwo"}, {-1, ""}}},
        {"sUbJeCt: x\r\nDATE:y", {{0, "x"}, {2, "y"}, {-1, ""}}},
        // A field that is not wanted is skipped with its continuation lines.
        {"X-Note: a\r\n Subject: no\r\nStatus: RO\r\n", {{3, "RO"}, {-1, ""}}},
        // Names must match whole: no blank before the colon, no prefix.
        {"Subject : no\r\nSubjects: no\r\nResent-From: no\r\n", {{-1, ""}}},
        // A line without a colon.
        {"garbage\r\nFrom: a\r\n", {{1, "a"}, {-1, ""}}},
        {"Subject:\r\n\r\nbody", {{0, ""}, {-1, ""}}},
        {"", {{-1, ""}}},
        {"\r\n\r\n", {{-1, ""}}},
        {"no colon at all", {{-1, ""}}},
    };
    for (auto const& c : cases) EXPECT_EQ(all_fields(c.block), c.expected) << c.block;
}

// A word that fails to decode still counts as an encoded word for the blank rule. In
// "=?UTF-8?B?w6k?= =?UTF-8?Q?ok?=" the first lacks its base64 padding and is kept as written, yet
// the space before the second goes, giving "=?UTF-8?B?w6k?=ok". With the padding, "w6k=" yields
// the bytes C3 A9.
TEST(header_decode, encoded_words)
{
    struct {
        // A hex escape takes in every hex digit that follows it, so a new row with an escaped byte
        // directly before a digit or a letter from a to f needs its literal split there.
        std::string_view text, decoded;
    } const cases[] = {
        {"plain text", "plain text"},
        {"caf\xe9 \xff", "caf\xe9 \xff"},
        {"=?US-ASCII?Q?Keith_Moore?=", "Keith Moore"},
        {"=?utf-8?b?w6k=?=", "\xc3\xa9"},
        {"=?UTF-8?B?SGk=?=", "Hi"},
        {"=?UTF-8?B?"
         "?=",
         ""},
        {"=?ISO-8859-1?q?=e9=E9?=", "\xc3\xa9\xc3\xa9"},
        {"=?UTF-8?Q?=FF=FE?=", "\xff\xfe"},
        // Blanks between two encoded words go; plain text keeps its own.
        {"=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=", "ab"},
        {"=?ISO-8859-1?Q?a?= \t =?ISO-8859-1?Q?b?=", "ab"},
        {"=?ISO-8859-1?Q?a?= b", "a b"},
        {"a =?ISO-8859-1?Q?b?= c", "a b c"},
        // Each word in its own charset, back and forth.
        {"=?ISO-8859-1?Q?R=E9union?= =?UTF-8?B?4oCU?= =?ISO-8859-1?Q?_=E9t=E9?=",
         "R\xc3\xa9union\xe2\x80\x94 \xc3\xa9t\xc3\xa9"},
        {"  =?UTF-8?Q?a?=", "a"},
        {"==?UTF-8?Q?a?=", "=a"},
        // A charset the table does not know: copied as the first word, read in the
        // previous word's charset after one.
        {"=?X-UNKNOWN?Q?abc?=", "=?X-UNKNOWN?Q?abc?="},
        {"=?ISO-8859-1?Q?=E9?= =?X-UNKNOWN?Q?=E9?=", "\xc3\xa9\xc3\xa9"},
        {"=?"
         "?Q?abc?=",
         "=?"
         "?Q?abc?="}, // no charset
        // Other encodings, and text that does not decode: kept, the rest still decoded.
        {"=?UTF-8?X?abc?=", "=?UTF-8?X?abc?="},
        {"=?UTF-8?BB?SGk=?=", "=?UTF-8?BB?SGk=?="},
        {"=?UTF-8?B?w6k?= =?UTF-8?Q?ok?=", "=?UTF-8?B?w6k?=ok"},
        {"=?UTF-8?B?SGk*?=", "=?UTF-8?B?SGk*?="},
        {"=?UTF-8?B?SG==SGk=?=", "=?UTF-8?B?SG==SGk=?="},
        {"=?UTF-8?B?S===?=", "=?UTF-8?B?S===?="},
        {"=?UTF-8?B?=Gk=?=", "=?UTF-8?B?=Gk=?="},
        {"=?UTF-8?Q?a=G1?=", "=?UTF-8?Q?a=G1?="},
        {"=?UTF-8?Q?a=4?=", "=?UTF-8?Q?a=4?="},
        {"=?UTF-8?Q?a=?=", "=?UTF-8?Q?a=?="},
        // Not encoded words at all.
        {"=?UTF-8?Q?a b?=", "=?UTF-8?Q?a b?="},
        {"=?UTF-8?Q?abc", "=?UTF-8?Q?abc"},
        {"=?UTF.8?Q?a?=", "=?UTF.8?Q?a?="},
        {"=?UTF-8?Q?a?", "=?UTF-8?Q?a?"},
        {"=?", "=?"},
    };
    for (auto const& c : cases) EXPECT_EQ(header::decode(c.text), c.decoded) << c.text;
}

// A backslash shields the next character inside quotes, comments and domain literals. In "(c (d\))
// e)" the depth goes to 1, then 2, the escaped parenthesis is passed over, and the next two
// closing ones bring it back to 1 and 0, so the whole text is one token. An unclosed quote or
// comment runs to the end of the text.
TEST(header_token, lexical_tokens)
{
    struct {
        std::string_view text;
        bool keep_comments;
        std::vector<std::string_view> tokens;
    } const cases[] = {
        {"john.doe@mail.example.com", true, {"john.doe", "@", "mail.example.com"}},
        {R"("a \" b" (c (d\)) e) [1.2\]3] \x .foo.bar,;)",
         true,
         {R"("a \" b")", R"((c (d\)) e))", R"([1.2\]3])", R"(\x)", ".foo.bar", ",", ";"}},
        {"(c) a (d)", false, {"a"}},
        {"(c) a (d)", true, {"(c)", "a", "(d)"}},
        {"\"open", true, {"\"open"}},
        {"(open (nested)", true, {"(open (nested)"}},
        {"end\\", true, {"end", "\\"}},
        {" \t ", true, {}},
    };
    for (auto const& c : cases) {
        header::cursor at{c.text};
        std::vector<std::string_view> tokens;
        // An empty token is the only end signal, so the loop stops on it. Quotes and parentheses
        // stay part of a token, so even an empty quoted string would not look like the end.
        for (auto t = header::token(at, c.keep_comments); !t.empty();
             t = header::token(at, c.keep_comments))
            tokens.push_back(t);
        // The views compare by content, so this doesn't check that a token points into the row's
        // text.
        EXPECT_EQ(tokens, c.tokens) << c.text;
    }
}

// The value must be split into tokens before its words are decoded. In the "Ann" row, =2C becomes
// a comma and =28 and =29 become parentheses; decoded first, they would end the mailbox or start a
// comment. For a comment used as the name, only the outermost parentheses are removed, so "(outer
// (inner) text)" keeps the inner pair.
TEST(header_sender, display_names)
{
    struct {
        std::string_view from, name;
    } const cases[] = {
        {"John Smith <john@example.com>", "John Smith"},
        {"\"Smith, John\" <john@example.com>", "Smith, John"},
        {"\"Joe \\\"Q\\\" Public\" <j@x>", "Joe \"Q\" Public"},
        {"john@example.com (John Smith)", "John Smith"},
        {"<john@example.com> (Note)", "Note"},
        {"Joe <j@x> (Note)", "Joe"},
        {"<john@example.com>", "john@example.com"},
        {"john@example.com", "john@example.com"},
        {"j@x (outer (inner) text)", "outer (inner) text"},
        {"j@[10.0.0.1]", "j@[10.0.0.1]"},
        {"Jo\\e <j@x>", "Joe"},
        {"\"Unterminated", "Unterminated"},
        // Only the first mailbox counts.
        {"a@b, c@d", "a@b"},
        {"\"A, B\" <a@b>, C <c@d>", "A, B"},
        // Encoded words in a phrase, a quoted phrase and a comment.
        {"=?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>", "Andr\xc3\xa9 Pirard"},
        {"\"=?ISO-8859-1?Q?Andr=E9?=\" <a@b>", "Andr\xc3\xa9"},
        {"\"=?UTF-8?Q?a?=\\\"=?UTF-8?Q?b?=\" <a@b>", "a\"b"},
        {"a@b (=?UTF-8?B?w6k=?=)", "\xc3\xa9"},
        // Specials that only appear once decoded do not split the phrase.
        {"=?UTF-8?Q?Ann_=28work=29=2C_=22A=22?= <a@b>", "Ann (work), \"A\""},
        {"", ""},
        {"  ", ""},
        {"<>", ""},
        {",", ""},
    };
    for (auto const& c : cases) EXPECT_EQ(header::sender(c.from), c.name) << c.from;
}

// The examples of RFC 2047, section 8, in the charsets every build converts.
TEST(header_rfc2047, examples)
{
    // The iso-8859-8 row doesn't depend on that charset being convertible: the phrase before the
    // angle address wins, so the comment holding the Hebrew text never reaches the result.
    struct {
        std::string_view from, name;
    } const senders[] = {
        {"=?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>", "Keith Moore"},
        {"=?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= <keld@dkuug.dk>", "Keld J\xc3\xb8rn Simonsen"},
        {"=?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>", "Andr\xc3\xa9 Pirard"},
        {"=?ISO-8859-1?Q?Olle_J=E4rnefors?= <ojarnef@admin.kth.se>", "Olle J\xc3\xa4rnefors"},
        {"Nathaniel Borenstein <nsb@thumper.bellcore.com> "
         "(=?iso-8859-8?b?7eXs+SDv4SDp7Oj08A==?=)",
         "Nathaniel Borenstein"},
        // The comment table, as the display name of a bare address.
        {"x@y (=?ISO-8859-1?Q?a?=)", "a"},
        {"x@y (=?ISO-8859-1?Q?a?= b)", "a b"},
        {"x@y (=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=)", "ab"},
        {"x@y (=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=)", "ab"},
        {"x@y (=?ISO-8859-1?Q?a_b?=)", "a b"},
    };
    for (auto const& c : senders) EXPECT_EQ(header::sender(c.from), c.name) << c.from;

    // This case goes through parse() because the line break has to be removed first. Unfolding
    // leaves four spaces between the two encoded words, and decoding then drops them, giving "ab".
    mail folded;
    header::parse(folded, "From: x@y (=?ISO-8859-1?Q?a?=\r\n    =?ISO-8859-1?Q?b?=)\r\n"
                          "Subject: Test of new header generator\r\n");
    EXPECT_EQ(folded.sender, "ab");
    EXPECT_EQ(folded.subject, "Test of new header generator");
}

// The offset is subtracted from the written time: 09:00 at +0900 is 00:00 UTC, and 19:00 on 31
// December at -0500 is 24:00, which is midnight of 1 January. An unrecognised zone name such as
// JST subtracts nothing, hence the extra 9 * 3600 seconds in its row. Zone names match in either
// case, as "edt" shows, but month names must be spelled exactly like "Jan".
TEST(header_date, formats_and_zones)
{
    // 10957 days of 86400 seconds: 30 years of 365 days plus the 7 leap days from 1972 to 1996.
    constexpr std::int64_t y2k = 946684800; // 2000-01-01 00:00:00 UTC
    // Roll-over, worked through: 31 April 2000 is read as 1 May, 121 days after 1 January, so
    // 946684800 + 121 * 86400 = 957139200. 29 February 1999 becomes 1 March, whereas in 2000 that
    // day exists and stays as it is.
    struct {
        std::string_view value;
        // Needs 64 bits, as the last second of the year 3000 is 32535215999. The value -1 would
        // also be the true count for 31 December 1969 23:59:59; it can mean "no date" only because
        // years before 1970 are refused.
        std::int64_t seconds;
    } const cases[] = {
        {"Sat, 01 Jan 2000 09:00:00 +0900", y2k},
        {"01 Jan 2000 09:00:00 +0900", y2k},
        {"01 Jan 2000 09:00 +0900", y2k},
        {"1 Jan 2000 09:00:00 +0900 (JST)", y2k},
        {"Fri, 31 Dec 1999 19:00:00 -0500", y2k},
        {"01 Jan 2000 05:30:00 +0530", y2k},
        {"01 Jan 2000 00:00:00 +0000", y2k},
        {"01 Jan 2000 00:00:00 -0000", y2k},
        {"01 Jan 2000 00:00:00", y2k},
        {"01 Jan 2000 00:00:00 (UTC)", y2k},
        {"01 Jan 2000 00:00:00 GMT", y2k},
        {"01 Jan 2000 00:00:00 UT", y2k},
        {"01 Jan 2000 00:00:00 Z", y2k},
        {"(weekday) Sat, (day) 01 Jan 2000 00:00:00 GMT", y2k},
        // Zone names other than the North American ones count as UTC.
        {"01 Jan 2000 09:00:00 JST", y2k + 9 * 3600},
        {"Fri, 31 Dec 1999 19:00:00 EST", y2k},
        {"Fri, 31 Dec 1999 20:00:00 EDT", y2k},
        {"Fri, 31 Dec 1999 18:00:00 CST", y2k},
        {"Fri, 31 Dec 1999 19:00:00 CDT", y2k},
        {"Fri, 31 Dec 1999 17:00:00 MST", y2k},
        {"Fri, 31 Dec 1999 18:00:00 MDT", y2k},
        {"Fri, 31 Dec 1999 16:00:00 PST", y2k},
        {"Fri, 31 Dec 1999 17:00:00 PDT", y2k},
        {"01 Jan 2000 00:00:00 edt", y2k},
        // Days and times beyond their range roll over.
        {"31 Apr 2000 00:00:00 +0000", 957139200},
        {"29 Feb 2000 00:00:00 +0000", 951782400},
        {"29 Feb 1999 00:00:00 +0000", 920246400},
        {"31 Dec 1999 23:60:00 +0000", y2k},
        {"31 Dec 1999 24:00:00 +0000", y2k},
        {"31 Dec 1999 23:59:60 +0000", y2k},
        {"01 Jan 1970 00:00:00 +0000", 0},
        {"31 Dec 3000 23:59:59 +0000", 32535215999},
        // Rejected.
        {"01 jan 2000 00:00:00 +0000", -1},
        {"01 JAN 2000 00:00:00 +0000", -1},
        {"01 Jan 00 00:00:00 +0000", -1},
        {"01 Jan 99 00:00:00 +0000", -1},
        {"700000 Jan 99 00:00:00 +0000", -1},
        {"31 Dec 1969 23:59:59 +0000", -1},
        {"01 Jan 3001 00:00:00 +0000", -1},
        {"32 Dec 3000 00:00:00 +0000", -1},
        {"Sat 01 Jan 2000 00:00:00", -1},
        {"01-Jan-2000 00:00:00", -1},
        {"01 Jan 2000 00:00:00 +09a0", -1},
        {"01 Jan 2000 00:00:00 +", -1},
        {"01 Jan 2000 99999999999999999999:00", -1},
        {"01 Jan 2000 00:00:", -1},
        {"01 Jan 2000 00:", -1},
        {"01 Jan 2000 00", -1},
        {"01 Jan 2000", -1},
        {"Sat,", -1},
        {"", -1},
    };
    for (auto const& c : cases) EXPECT_EQ(header::date(c.value), c.seconds) << c.value;
}

TEST(header_parse, fills_the_mail)
{
    // Reused by all three calls below, so that values left by one call would show up in the next.
    mail m;
    m.uid = "42";
    // The space in "Hello, wörld" comes from the underscore in the second word. The blank that
    // starts the continuation line lies between two encoded words and is dropped.
    EXPECT_TRUE(header::parse(m, "Received: from x\r\n\tby y\r\n"
                                 "Subject: =?UTF-8?B?SGVsbG8s?=\r\n =?UTF-8?Q?_w=C3=B6rld?=\r\n"
                                 "From: \"Ann Example\" <ann@example.com>\r\n"
                                 "Date: Sat, 01 Jan 2000 09:00:00 +0900\r\n"
                                 "Status: RO\r\n"));
    // The uid was set before the call, and parse() must not touch it.
    EXPECT_EQ(m.uid, "42");
    EXPECT_EQ(m.subject, "Hello, w\xc3\xb6rld");
    EXPECT_EQ(m.sender, "Ann Example");
    EXPECT_EQ(m.date, 946684800);

    // The last occurrence counts; no Date leaves -1.
    EXPECT_FALSE(header::parse(m, "Subject: first\r\nSubject: second\r\nFrom: a@b\r\n"));
    EXPECT_EQ(m.subject, "second");
    EXPECT_EQ(m.sender, "a@b");
    // The first call left 946684800 here, so this proves that a block without a Date resets the
    // field instead of keeping the old value.
    EXPECT_EQ(m.date, -1);

    // Even an empty block must clear the "second" left by the previous call.
    EXPECT_FALSE(header::parse(m, ""));
    EXPECT_EQ(m.subject, "");
    EXPECT_EQ(m.date, -1);
}

// A capital R anywhere in the value marks the message as read, so "OR" counts and "ro" doesn't.
// With two Status fields the last one decides: "RO" followed by "O" is unread.
TEST(header_parse, status_marks_read)
{
    struct {
        std::string_view block;
        bool read;
    } const cases[] = {
        {"Status: RO\r\n", true},   {"Status: R\r\n", true},
        {"status: OR", true},       {"Status: O\r\n", false},
        {"Status: ro\r\n", false},  {"Status: RO\r\nStatus: O\r\n", false},
        {"X-Status: R\r\n", false}, {"Subject: R\r\n", false},
    };
    for (auto const& c : cases) {
        // A new mail for each row, though only the returned flag is checked here.
        mail m;
        EXPECT_EQ(header::parse(m, c.block), c.read) << c.block;
    }
}

} // namespace
