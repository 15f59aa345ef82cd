/*
 * Checks the half of a back-end that the protocols share: cutting lines out of the receive buffer,
 * sending queued commands, and closing streams on a cancel. The base class is abstract, so pop3
 * stands in as the concrete type, and only inherited methods are called on it. A scripted stream
 * decides how bytes are split over reads, when a time-out occurs and how much a write accepts; its
 * counters and logs show what reached it. The last test looks up mails in a box and needs no
 * stream.
 */
#include "mailbox/protocol/backend.h"
#include "mailbox/protocol/pop3.h"
#include "mailbox/protocol/test_scripted_stream.h"

#include "winsock/winsock.h"

#include <gtest/gtest.h>

namespace {
struct reader : ::testing::Test {
    std::shared_ptr<scripted_stream::script> server = std::make_shared<scripted_stream::script>();
    pop3 b;
    reader() { b.install(std::make_unique<scripted_stream>(server)); }
};

TEST_F(reader, two_lines_in_one_read_come_out_one_per_call)
{
    server->say("+OK one\r\n+OK two\r\n");
    EXPECT_EQ(b.readline(), "+OK one");
    EXPECT_EQ(b.readline(), "+OK two");
    EXPECT_EQ(server->reads, 1);
}

// The hard split is between CR and LF. With "+OK split\r" in the buffer the search resumes at
// index 10, finds the LF there and looks back one byte for the CR, so nothing is scanned twice or
// missed.
TEST_F(reader, line_split_over_reads_is_returned_whole_once)
{
    server->say("+O").say("K spl").say("it\r").say("\nnext\r\n");
    EXPECT_EQ(b.readline(), "+OK split");
    EXPECT_EQ(b.readline(), "next");
}

// The third line begins with a bare LF. The search starts at index 1, because an LF at index 0 can
// have no CR before it.
TEST_F(reader, only_cr_lf_ends_a_line)
{
    server->say("a\nb\r\n\r\n\n\r\n");
    EXPECT_EQ(b.readline(), "a\nb");
    EXPECT_EQ(b.readline(), "");
    EXPECT_EQ(b.readline(), "\n");
}

TEST_F(reader, chunk_larger_than_one_read_is_kept_for_the_next)
{
    std::string const long_line(3000, 'x');
    server->say(long_line + "\r\nshort\r\n");
    EXPECT_EQ(b.readline(), long_line);
    EXPECT_EQ(b.readline(), "short");
}

// The first time-out finds an empty buffer and becomes silent; the second finds "half" in it and
// passes through as it is. The half line stays buffered, so a later call can still complete it.
TEST_F(reader, timeout_between_lines_is_silent_and_inside_a_line_is_not)
{
    server->timeout().say("half").timeout().say(" line\r\n");
    EXPECT_THROW(b.readline(), mailbox::silent);
    try {
        b.readline();
        FAIL() << "no time-out";
    } catch (mailbox::silent const&) {
        FAIL() << "a half line is not silence";
    } catch (winsock::timedout const&) {
    }
    EXPECT_EQ(b.readline(), "half line");
}

// The second read returns 0, which must end the call rather than be tried again.
TEST_F(reader, end_of_stream_ends_the_wait)
{
    server->say("+OK no end");
    try {
        b.readline();
        FAIL() << "no error";
    } catch (mailbox::error const& e) {
        EXPECT_STREQ(e.what(), "connection closed by server");
    }
    EXPECT_EQ(server->reads, 2);
}

// The stream takes one byte at a time, so flush() has to go on from where the last write stopped.
TEST_F(reader, writeline_sends_the_whole_line_through_short_writes)
{
    server->accept = 1;
    b.writeline("CAPA");
    EXPECT_EQ(server->written(), "CAPA\r\n");
}

// A line of exactly the limit still has room for its CR LF, while two bytes more without an end
// cannot become a valid line and fail.
TEST(reader_bound, a_line_longer_than_the_bound_fails_without_holding_more)
{
    std::size_t const limit = mailbox::backend::response_limit;
    struct row {
        std::size_t bytes;
        char fill;
        std::string end, error;
    } const rows[] = {
        {limit, 'x', "\r\n", "(no error)"},
        {limit + 2, 'x', "", "response too long"},
        // Bare line feeds do not end a line, so they count as much as anything else.
        {limit + 2, '\n', "\r\n", "response too long"},
    };
    for (auto const& r : rows) {
        auto s = std::make_shared<scripted_stream::script>();
        pop3 b;
        b.install(std::make_unique<scripted_stream>(s));
        // The second flood is what an endless server would still send. Reading it too would take
        // about twice the 16384 reads of 1024 bytes that fill the limit, far above the bound
        // checked below.
        s->flood(r.bytes, r.fill).say(r.end).flood(limit);
        std::size_t length = 0;
        EXPECT_EQ(scripted::message([&] { length = b.readline().size(); }), r.error) << r.bytes;
        if (r.error == "(no error)") {
            EXPECT_EQ(length, r.bytes);
        }
        // It stopped reading at the bound, not at the end of what the server would send.
        EXPECT_LE(s->reads, static_cast<int>((limit + 2) / 1024 + 3)) << r.bytes;
    }
}

// Queueing alone sends nothing; readline() flushes first, so both commands form one burst.
TEST_F(reader, queued_lines_go_out_in_one_write_before_the_next_read)
{
    b.queue("USER joe");
    b.queue("PASS pw");
    EXPECT_EQ(server->written(), "");
    server->say("+OK\r\n");
    b.readline();
    b.writeline("STAT");
    EXPECT_EQ(server->bursts(), (std::vector<std::string>{"USER joe\r\nPASS pw\r\n", "STAT\r\n"}));
}

TEST_F(reader, a_line_break_never_reaches_the_server_inside_a_command)
{
    for (std::string const& bad : {std::string("1\r\nX DELETE INBOX"), std::string("a\nb"),
                                   std::string("a\rb"), std::string("a\0b", 3)}) {
        EXPECT_EQ(scripted::message([&] { b.writeline("UID FETCH " + bad); }),
                  "invalid character in command");
        EXPECT_EQ(scripted::message([&] { b.queue(bad); }), "invalid character in command");
    }
    // A refused line must not linger in the queue either, where this flush would send it.
    b.flush();
    EXPECT_EQ(server->written(), "");
}

// The cancel is remembered: a stream installed later is closed at once but still becomes the
// current one, so the read fails in the stream and not as "not connected".
TEST(backend, cancel_closes_the_stream_and_any_installed_after_it)
{
    auto first = std::make_shared<scripted_stream::script>();
    auto second = std::make_shared<scripted_stream::script>();
    pop3 b;
    b.install(std::make_unique<scripted_stream>(first));
    b.cancel();
    EXPECT_TRUE(first->closed);
    b.install(std::make_unique<scripted_stream>(second, true));
    EXPECT_TRUE(second->closed);
    EXPECT_THROW(b.readline(), winsock::error);
}

TEST(backend, without_a_stream_nothing_is_read_or_written)
{
    pop3 b;
    EXPECT_THROW(b.readline(), mailbox::error);
    EXPECT_THROW(b.writeline("QUIT"), mailbox::error);
}

// Lookup takes neither another case nor a prefix, and of two equal uids the first in the list
// wins.
TEST(backend, find_matches_uid_byte_for_byte)
{
    struct box : mailbox {
        void progress(bool) override {}
    } m;
    m.mails = {{"Ab1", "first", "", -1}, {"ab1", "second", "", -1}, {"ab1", "third", "", -1}};
    ASSERT_NE(m.find("ab1"), nullptr);
    EXPECT_EQ(m.find("ab1")->subject, "second");
    EXPECT_EQ(m.find("AB1"), nullptr);
    EXPECT_EQ(m.find("ab"), nullptr);
}
} // namespace
