#include "winsock/test_network.h"
#include "winsock/test_peers.h"

#include <gtest/gtest.h>

#include <string>

#include "winsock/tlsclient.h"

using namespace test_peers;

namespace {
// The variable exists so that the registration runs during static initialization, before the tests
// start; googletest owns and deletes the environment.
auto* const environment = testing::AddGlobalTestEnvironment(new test_network::session);

// Reads until `size` bytes came or the peer closed, `chunk` bytes at most per read.
std::string read_some(winsock::tlsclient& tls, std::size_t size, std::size_t chunk = 4096)
{
    std::string got;
    std::string buffer(chunk, '\0');
    while (got.size() < size) {
        // Asking for no more than is missing keeps later bytes inside the client for the next
        // call, so a test can check one reply at a time.
        std::size_t const n = tls.read(buffer.data(), std::min(chunk, size - got.size()));
        if (!n) break;
        got.append(buffer, 0, n);
    }
    return got;
}

void write_all(winsock::tlsclient& tls, std::string const& data)
{
    for (std::size_t sent = 0; sent < data.size();)
        sent += tls.write(data.data() + sent, data.size() - sent);
}

// A broken record reader would otherwise wait out the full minute.
struct shorter_timeout : testing::Test {
    // The timeout is shared by all connections, so the destructor puts the old value back for
    // later tests.
    unsigned long saved = winsock::timeout;
    shorter_timeout() { winsock::timeout = 20000; }
    ~shorter_timeout() override { winsock::timeout = saved; }

    socket_tls client;
    void play(std::string const& scenario, std::string const& host = "localhost")
    {
        // The scenario has to go out before the handshake, while the socket still carries plain
        // text.
        start_scenario(client.connection, scenario);
        client.handshake(host);
    }
};
using records = shorter_timeout;
} // namespace

// Error statuses are negative and informational ones positive, so the cases cover both: 0x90317
// shows that no leading zeros are printed.
TEST(tlsclient_error, message_is_the_status_in_lower_case_hex)
{
    struct {
        SECURITY_STATUS status;
        char const* message;
    } const cases[] = {
        {SEC_E_INCOMPLETE_MESSAGE, "SSPI error #0x80090318"},
        {SEC_E_CONTEXT_EXPIRED, "SSPI error #0x80090317"},
        {SEC_I_CONTEXT_EXPIRED, "SSPI error #0x90317"},
        {SEC_E_INTERNAL_ERROR, "SSPI error #0x80090304"},
    };
    for (auto const& c : cases) {
        winsock::tlsclient::error const e(c.status);
        EXPECT_STREQ(e.what(), c.message);
        winsock::error const& base = e;
        EXPECT_EQ(base.code(), static_cast<int>(c.status));
    }
}

TEST_F(records, data_with_the_last_handshake_message_is_read_first)
{
    play("greeting");
    EXPECT_EQ(read_some(client, 12), "* OK ready\r\n");
    write_all(client, "PING\n");
    // The echo shows that the stream is still in step after the early bytes were used.
    EXPECT_EQ(read_some(client, 11), "echo: PING\n");
}

TEST_F(records, buffer_smaller_than_the_record)
{
    play("small-buffer");
    write_all(client, "go\n");
    std::string expected;
    for (int i = 0; i < 100; ++i) expected += "0123456789";
    // The peer sends nothing more until it hears from us: the rest of the record must come
    // from what the first read kept.
    EXPECT_EQ(read_some(client, expected.size(), 7), expected);
    write_all(client, "done\n");
    EXPECT_EQ(read_some(client, 4), "bye\n");
}

TEST_F(records, two_records_in_one_receive)
{
    play("two-records");
    write_all(client, "go\n");
    // If the bytes after the first record were dropped, the second read would wait for data that
    // had already arrived.
    EXPECT_EQ(read_some(client, 12), "first|second");
}

TEST_F(records, record_split_over_receives)
{
    play("split");
    write_all(client, "go\n");
    // An incomplete record has to keep its first part while the following receives are appended.
    EXPECT_EQ(read_some(client, 3000), std::string(3000, 'x'));
}

TEST_F(records, write_sends_at_most_one_full_record)
{
    play("count");
    write_all(client, "go\n");
    std::string const line(40000, 'a');
    std::size_t const first = client.write(line.data(), line.size());
    EXPECT_EQ(first, 16384u);
    // The other 23616 bytes and the newline leave as records of 16384 and 7233 bytes; the peer's
    // count excludes the newline.
    write_all(client, line.substr(first) + "\n");
    EXPECT_EQ(read_some(client, 6), "40000\n");
}

TEST_F(records, closing_alert_after_data)
{
    play("close-notify");
    write_all(client, "go\n");
    // Exactly the ten data bytes are read here, so the alert is left for the read below.
    EXPECT_EQ(read_some(client, 10), "last words");
    char buffer[16];
    try {
        client.read(buffer, sizeof buffer);
        FAIL() << "read past the closing alert";
    } catch (winsock::tlsclient::error const& e) {
        EXPECT_STREQ(e.what(), "SSPI error #0x80090317");
    }
}

TEST_F(records, clean_close_between_records_reads_zero)
{
    play("hang-up");
    write_all(client, "go\n");
    EXPECT_EQ(read_some(client, 3), "bye");
    char buffer[16];
    // No closing alert comes in this scenario, as that would throw; the transport just ends with
    // no partial record held.
    EXPECT_EQ(client.read(buffer, sizeof buffer), 0u);
}

TEST_F(records, server_name_goes_in_the_handshake)
{
    // The narrow host is in the ANSI code page, as it comes from the settings.
    char umlaut[64] = {};
    WideCharToMultiByte(CP_ACP, 0, L"b\u00FCcher.localhost", -1, umlaut, sizeof umlaut, nullptr,
                        nullptr);
    struct {
        std::string host;
        std::string seen;
    } const cases[] = {
        {"localhost", "localhost"},
        {umlaut, "xn--bcher-kva.localhost"},
        {"127.0.0.1", "(none)"},
    };
    for (auto const& c : cases) {
        // Each case needs a connection of its own, because the name is sent during the handshake.
        socket_tls tls;
        start_scenario(tls.connection, "server-name");
        tls.handshake(c.host);
        write_all(tls, "go\n");
        EXPECT_EQ(read_some(tls, c.seen.size() + 1), c.seen + "\n") << c.host;
    }
}

TEST_F(records, handshake_with_a_peer_that_closes_fails)
{
    // The peer takes the first handshake message and ends the stream.
    start_scenario(client.connection, "refuse-handshake");
    try {
        client.handshake("localhost");
        FAIL() << "handshake without a server";
    } catch (winsock::tlsclient::error const& e) {
        EXPECT_STREQ(e.what(), "SSPI error #0x80090318");
        EXPECT_EQ(e.why(), winsock::error::cause::handshake);
    }
}
